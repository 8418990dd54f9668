// The scripts the shell puts into every top-level document before the page's
// own scripts run.
//
// The message handlers exist only in the shell's own script world, and the
// script of that world is injected into the top frame only: a sub-frame can
// neither see the handlers nor reach the top document's functions unless it
// is of the same origin as the top page. The page's world gets the invoker
// functions, which pass each call to the shell's world as a DOM event.
#pragma once

namespace kestrune::gtk {

inline constexpr const char* shell_world = "kestrune";
inline constexpr const char* command_handler = "kestrune";
inline constexpr const char* page_api_handler = "kestruneShell";

// In the page's world: window.__kestruneInvoke(command, args) and
// window.__kestruneShell.call(operation, args), both returning a promise that
// settles with the shell's answer or rejects with its error text.
inline constexpr const char* page_world_script = R"JS((function () {
  'use strict';
  if (window.__kestruneInvoke) return;
  var stringify = JSON.stringify, parse = JSON.parse;
  var dispatch = EventTarget.prototype.dispatchEvent, Custom = CustomEvent, Settle = Promise;
  var pending = new Map(), next = 0;
  function send(channel, name, args) {
    return new Settle(function (resolve, reject) {
      var id = ++next, detail;
      try {
        detail = stringify({ id: id, channel: channel, name: String(name), args: args === undefined ? {} : args });
      } catch (error) {
        reject('The arguments cannot be sent to Kestrune (' + ((error && error.message) || error) + ').');
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch.call(window, new Custom('__kestrune:call', { detail: detail }));
    });
  }
  window.addEventListener('__kestrune:answer', function (event) {
    var answer;
    try { answer = parse(event.detail); } catch (error) { return; }
    var entry = answer && pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok) entry.resolve(answer.value); else entry.reject(answer.error);
  });
  Object.defineProperty(window, '__kestruneInvoke', {
    value: function (command, args) { return send('kestrune', command, args); }
  });
  Object.defineProperty(window, '__kestruneShell', {
    value: Object.freeze({ call: function (operation, args) { return send('kestruneShell', operation, args); } })
  });
})();)JS";

// In the shell's world: carries each call to its message handler and the
// answer back as an event. The size cap is checked again natively. An answer
// comes as JSON text; parsing it here builds the object with its members in
// the order the shell wrote them.
inline constexpr const char* shell_world_script = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers) return;
  var limit = 1048576;
  function answer(id, ok, payload) {
    var detail = ok ? JSON.stringify({ id: id, ok: true, value: payload === undefined ? null : payload })
                    : JSON.stringify({ id: id, ok: false, error: String(payload) });
    window.dispatchEvent(new CustomEvent('__kestrune:answer', { detail: detail }));
  }
  window.addEventListener('__kestrune:call', function (event) {
    var text = event.detail;
    if (typeof text !== 'string') return;
    var call;
    try { call = JSON.parse(text); } catch (error) { return; }
    if (!call || typeof call.id !== 'number') return;
    if (text.length > limit) { answer(call.id, false, 'The message to Kestrune is too large.'); return; }
    var handler = call.channel === 'kestrune' ? handlers.kestrune
                : call.channel === 'kestruneShell' ? handlers.kestruneShell : null;
    if (!handler) return;
    handler.postMessage(JSON.stringify({ command: call.name, args: call.args })).then(
      function (text) {
        var value;
        try { value = JSON.parse(text); } catch (error) {
          answer(call.id, false, 'The answer from Kestrune is malformed.');
          return;
        }
        answer(call.id, true, value);
      },
      function (error) {
        answer(call.id, false, error !== null && typeof error === 'object' && 'message' in error ? error.message : error);
      });
  });
})();)JS";

}  // namespace kestrune::gtk
