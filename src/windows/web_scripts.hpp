// The script WebView2 runs in every new top-level document before the
// page's own scripts: the page-side invoker. window.__kestruneInvoke(command,
// args) and window.__kestruneShell.call(operation, args) post the call to the
// shell through chrome.webview.postMessage and return a promise that the
// shell's answer, posted back as text, settles (see web_message.hpp for the
// form of both). The runtime gives chrome.webview to the top document's
// messages only; sub-frames get no invoker.
#pragma once

namespace kestrune::windows {

inline constexpr const wchar_t* page_invoker_script =
    LR"JS((function () {
  'use strict';
  if (window !== window.top || window.__kestruneInvoke) return;
  var webview = window.chrome && window.chrome.webview;
  if (!webview) return;
  var post = webview.postMessage.bind(webview), listen = webview.addEventListener.bind(webview);
  var stringify = JSON.stringify, parse = JSON.parse, Settle = Promise;
  var pending = new Map(), next = 0;
  function send(channel, name, args) {
    return new Settle(function (resolve, reject) {
      var id = ++next, text;
      try {
        text = stringify({ command: String(name), args: args === undefined ? {} : args });
      } catch (error) {
        reject('The arguments cannot be sent to Kestrune (' + ((error && error.message) || error) + ').');
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      post(id + ' ' + channel + ' ' + text);
    });
  }
  listen('message', function (event) {
    if (typeof event.data !== 'string') return;
    var answer;
    try { answer = parse(event.data); } catch (error) { return; }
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

}  // namespace kestrune::windows
