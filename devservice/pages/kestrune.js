// Shared by the dev service's pages: the session in localStorage, the API, the
// desktop commands, the desktop panel and the timer card.
(function () {
  'use strict';

  const config = window.KESTRUNE_DEV || { apiBase: 'http://localhost:3001/api/v1', testDriver: false };
  const storageKeys = {
    token: 'kestrune_token',
    userId: 'kestrune_user_id',
    companyId: 'kestrune_company_id',
    email: 'kestrune_email',
  };
  // One id per document, so that tests can tell a reload from the same page.
  const instance = Math.random().toString(16).slice(2, 10);
  let shellEvents = 0;

  const $ = (id) => document.getElementById(id);

  function setText(id, text, cls) {
    const el = $(id);
    if (!el) return;
    el.textContent = text;
    if (cls !== undefined) {
      el.classList.remove('ok', 'error', 'muted');
      if (cls) el.classList.add(cls);
    }
  }

  function errorText(error) {
    if (error === undefined || error === null) return 'Unknown error.';
    if (typeof error === 'string') return error;
    if (error.message) return error.message;
    try { return JSON.stringify(error); } catch (e) { return String(error); }
  }

  // ---- Test driver reports (only when the dev service runs with --test-driver) ----

  function report(kind, data) {
    if (!config.testDriver) return;
    const event = Object.assign({ kind, page: location.pathname, host: location.hostname, href: location.href, instance }, data || {});
    fetch('/__test/page-event', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(event), keepalive: true,
    }).catch(() => {});
  }

  // ---- Session ----

  function session() {
    const token = localStorage.getItem(storageKeys.token) || '';
    const userId = localStorage.getItem(storageKeys.userId) || '';
    if (!token || !userId) return null;
    return {
      token, userId,
      companyId: localStorage.getItem(storageKeys.companyId) || '',
      email: localStorage.getItem(storageKeys.email) || '',
    };
  }

  function saveSession(answer) {
    localStorage.setItem(storageKeys.token, answer.token);
    localStorage.setItem(storageKeys.userId, answer.userId);
    localStorage.setItem(storageKeys.companyId, answer.companyId || '');
    localStorage.setItem(storageKeys.email, answer.email || '');
  }

  function clearSession() {
    for (const key of Object.values(storageKeys)) localStorage.removeItem(key);
  }

  // ---- API ----

  async function api(method, path, body) {
    const headers = {};
    const s = session();
    if (s) headers.Authorization = 'Bearer ' + s.token;
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    let response;
    try {
      response = await fetch(config.apiBase + path, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
    } catch (e) {
      throw new Error('The service cannot be reached (' + errorText(e) + ').');
    }
    let data = null;
    const text = await response.text();
    if (text) {
      try { data = JSON.parse(text); } catch (e) { data = null; }
    }
    if (!response.ok) {
      const message = data && data.error ? data.error : 'The service answered ' + response.status + '.';
      const error = new Error(message);
      error.status = response.status;
      throw error;
    }
    return data;
  }

  // ---- Desktop commands ----

  function invoke(command, args) {
    const invoker = window.__kestruneInvoke;
    const settle = (outcome) => {
      window.__lastResult = Object.assign({ command, at: Date.now() }, outcome);
      report('invoke-result', window.__lastResult);
      return outcome;
    };
    if (typeof invoker !== 'function') {
      const message = 'Not running inside Kestrune Desktop: desktop commands are unavailable.';
      settle({ ok: false, error: message });
      return Promise.reject(new Error(message));
    }
    let pending;
    try {
      pending = Promise.resolve(invoker(command, args || {}));
    } catch (e) {
      settle({ ok: false, error: errorText(e) });
      return Promise.reject(e);
    }
    return pending.then(
      (value) => { settle({ ok: true, value: value === undefined ? null : value }); return value; },
      (error) => { settle({ ok: false, error: errorText(error) }); throw error; });
  }

  // Shows a command's outcome in #command-result (and #command-log).
  function showOutcome(command, ok, text) {
    setText('command-name', command);
    setText('command-result', ok ? text : '', ok ? 'ok' : '');
    setText('command-error', ok ? '' : text, ok ? '' : 'error');
    const log = $('command-log');
    if (log) {
      const item = document.createElement('li');
      item.textContent = (ok ? '✓ ' : '✗ ') + command + ': ' + text;
      item.className = ok ? 'ok' : 'error';
      log.prepend(item);
      while (log.children.length > 6) log.lastChild.remove();
    }
  }

  async function runCommand(command, args) {
    try {
      const value = await invoke(command, args);
      showOutcome(command, true, JSON.stringify(value === undefined ? null : value, null, 2));
      return value;
    } catch (e) {
      showOutcome(command, false, errorText(e));
      throw e;
    }
  }

  // Builders for the arguments of buttons with data-args="<name>", read from
  // the page's inputs when the button is clicked.
  const argBuilders = {};
  function registerArgs(name, build) { argBuilders[name] = build; }

  // Every <button data-command="..."> runs its command.
  function bindCommandButtons(onAnswer) {
    for (const button of document.querySelectorAll('button[data-command]')) {
      button.addEventListener('click', () => {
        const builder = argBuilders[button.dataset.args];
        const args = builder ? builder() : {};
        runCommand(button.dataset.command, args).then((value) => onAnswer && onAnswer(button.dataset.command, value), () => {});
      });
    }
  }

  // ---- What the shell put into the page ----

  function shellState() {
    const version = window.__KESTRUNE_DESKTOP_VERSION;
    const caps = window.__kestruneShellCaps;
    return {
      version: version === undefined ? null : version,
      versionSet: version !== undefined,
      caps: caps === undefined ? null : caps,
      capsSet: caps !== undefined,
      shellEvents,
      sessionPush: window.__kestruneSessionPush !== undefined,
      invoker: typeof window.__kestruneInvoke === 'function',
      refreshHook: typeof window.__kestruneRefresh === 'function',
      signedIn: session() !== null,
      title: document.title,
      hash: location.hash,
      innerWidth: window.innerWidth,
      devicePixelRatio: window.devicePixelRatio,
      visibility: document.visibilityState,
    };
  }

  function renderShellPanel() {
    const state = shellState();
    setText('desktop-version', state.versionSet ? JSON.stringify(state.version) : 'not set (not inside Kestrune Desktop?)',
      state.versionSet ? '' : 'muted');
    setText('shell-caps', state.capsSet ? 'set: ' + JSON.stringify(state.caps) : 'not set', state.capsSet ? 'ok' : 'muted');
    setText('shell-events', String(state.shellEvents));
    setText('session-push', state.sessionPush ? 'installed' : 'not installed', state.sessionPush ? 'ok' : 'muted');
    setText('invoker', state.invoker ? 'available' : 'not available', state.invoker ? 'ok' : 'muted');
  }

  window.addEventListener('kestrune:shell', () => {
    shellEvents += 1;
    renderShellPanel();
    report('shell-event', { state: shellState() });
  });

  // ---- Time away: the shell tells the page, the page shows it ----

  function showAwayBanner(detail) {
    let banner = $('away-banner');
    if (!banner) {
      banner = document.createElement('div');
      banner.id = 'away-banner';
      banner.className = 'away-banner';
      banner.setAttribute('role', 'status');
      document.body.prepend(banner);
    }
    const from = new Date(detail.from), to = new Date(detail.to);
    const hhmm = (d) => String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
    banner.textContent = 'Away from ' + hhmm(from) + ' to ' + hhmm(to) + ' (' + Math.floor(detail.seconds / 60) +
      ' min) while the timer started at ' + detail.timerStartedAt + ' was running. ' +
      'The service could offer to take that time out here.';
  }

  window.addEventListener('kestrune:away', (event) => {
    const detail = event.detail || {};
    if (document.body) showAwayBanner(detail);
    report('away', { detail, keys: Object.keys(detail) });
  });

  // ---- The timer card (start page, settings, timer window) ----

  function formatElapsed(seconds) {
    const s = Math.max(0, Math.floor(seconds));
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const sec = s % 60;
    return h + ':' + String(m).padStart(2, '0') + ':' + String(sec).padStart(2, '0');
  }

  function mountTimerCard() {
    let running = null; // the API's answer while a timer runs
    let busy = false;

    function render() {
      const s = session();
      setText('signed-in-as', s ? (s.email || s.userId) : 'Not signed in', s ? '' : 'muted');
      for (const id of ['start-timer', 'project-name']) { const el = $(id); if (el) el.disabled = !s || busy || running !== null; }
      const stop = $('stop-timer');
      if (stop) stop.disabled = !s || busy || running === null;
      if (!s) {
        setText('timer-status', 'Sign in to track time.', 'muted');
        setText('timer-elapsed', '--:--');
        setText('timer-project', '');
        return;
      }
      if (running === null) {
        setText('timer-status', 'No timer running', 'muted');
        setText('timer-elapsed', '0:00:00');
        setText('timer-project', '');
        return;
      }
      const started = Date.parse(running.timer_started_at);
      const elapsed = (Date.now() - started) / 1000 + (Number(running.hours) || 0) * 3600;
      setText('timer-status', 'Running', 'ok');
      setText('timer-elapsed', formatElapsed(elapsed));
      setText('timer-project', running.project_name === null ? 'Untitled project' : running.project_name);
    }

    async function refreshEntries(s) {
      const list = $('entries');
      if (!list) return;
      const answer = await api('GET', '/time-entries?userId=' + encodeURIComponent(s.userId));
      list.replaceChildren(...answer.entries.slice(0, 5).map((entry) => {
        const item = document.createElement('li');
        const name = document.createElement('span');
        name.textContent = entry.project_name === null ? 'Untitled project' : entry.project_name;
        const hours = document.createElement('span');
        hours.className = 'muted';
        hours.textContent = formatElapsed(entry.hours * 3600);
        item.append(name, hours);
        return item;
      }));
    }

    async function refresh() {
      const s = session();
      if (!s) { running = null; render(); return; }
      try {
        const answer = await api('GET', '/time-entries/timer/running?userId=' + encodeURIComponent(s.userId));
        running = answer && answer.timer_started_at ? answer : null;
        setText('timer-error', '');
        await refreshEntries(s);
      } catch (e) {
        if (e.status === 401) setText('timer-error', 'Your session has ended. Sign in again.', 'error');
        else setText('timer-error', errorText(e), 'error');
      }
      render();
      report('timer', { running });
    }

    async function act(work) {
      busy = true; render();
      try { await work(); setText('timer-error', ''); } catch (e) { setText('timer-error', errorText(e), 'error'); }
      busy = false;
      await refresh();
    }

    const start = $('start-timer');
    if (start) start.addEventListener('click', () => act(async () => {
      const s = session();
      const project = $('project-name') ? $('project-name').value.trim() : '';
      await api('POST', '/time-entries/timer/start', { userId: s.userId, projectName: project === '' ? null : project });
    }));
    const stop = $('stop-timer');
    if (stop) stop.addEventListener('click', () => act(async () => {
      const s = session();
      await api('POST', '/time-entries/timer/stop', { userId: s.userId });
    }));

    // The shell calls this when the page's data may have changed.
    window.__kestruneRefresh = function () {
      report('refresh', {});
      refresh();
    };
    window.addEventListener('storage', refresh);
    setInterval(render, 1000);
    setInterval(refresh, 10000);
    refresh();
    return { refresh };
  }

  // ---- Test driver: actions that tests queue for this page ----

  async function perform(action) {
    switch (action.type) {
      case 'invoke': {
        try {
          const value = await runCommand(action.command, action.args || {});
          return { ok: true, value: value === undefined ? null : value };
        } catch (e) {
          return { ok: false, error: errorText(e) };
        }
      }
      case 'invoke-every': {
        // The page calls a command on its own, every `ms`, with no further
        // word from the test (its requests may stall while a load is pending).
        setInterval(() => invoke(action.command, action.args || {}).catch(() => {}), action.ms || 250);
        return { ok: true };
      }
      case 'shell-call': {
        // The shell's own page API (window/monitor/webview operations).
        const shell = window.__kestruneShell;
        if (!shell || typeof shell.call !== 'function') return { ok: false, error: 'no shell page API' };
        try {
          const value = await shell.call(action.operation, action.args || {});
          return { ok: true, value: value === undefined ? null : value };
        } catch (e) {
          return { ok: false, error: errorText(e) };
        }
      }
      case 'click': {
        const el = $(action.target);
        if (!el) return { ok: false, error: 'no element #' + action.target };
        el.click();
        return { ok: true };
      }
      case 'fill': {
        const el = $(action.target);
        if (!el) return { ok: false, error: 'no element #' + action.target };
        if (typeof action.value === 'boolean') el.checked = action.value; else el.value = action.value;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return { ok: true };
      }
      case 'text': {
        const el = $(action.target);
        if (!el) return { ok: false, error: 'no element #' + action.target };
        return { ok: true, value: el.textContent };
      }
      case 'hash':
        location.hash = action.value;
        return { ok: true };
      case 'navigate':
        setTimeout(() => { location.href = action.url; }, 0);
        return { ok: true };
      case 'reload':
        setTimeout(() => location.reload(), 0);
        return { ok: true };
      case 'storage-set':
        for (const [key, value] of Object.entries(action.items || {})) localStorage.setItem(key, value);
        return { ok: true };
      case 'storage-clear':
        for (const key of action.keys || Object.values(storageKeys)) localStorage.removeItem(key);
        return { ok: true };
      case 'sign-in': {
        try {
          const answer = await api('POST', '/auth/login', { email: action.email || 'dev@kestrune.test', password: action.password || 'dev' });
          saveSession(answer);
          return { ok: true, value: { userId: answer.userId, companyId: answer.companyId } };
        } catch (e) {
          return { ok: false, error: errorText(e) };
        }
      }
      case 'refresh':
        if (typeof window.__kestruneRefresh !== 'function') return { ok: false, error: 'no refresh hook' };
        window.__kestruneRefresh();
        return { ok: true };
      case 'report':
        return { ok: true, value: shellState() };
      default:
        return { ok: false, error: 'unknown action ' + action.type };
    }
  }

  function startDriver() {
    if (!config.testDriver) return;
    const url = '/__test/next-action?page=' + encodeURIComponent(location.pathname) + '&host=' + encodeURIComponent(location.hostname);
    async function poll() {
      try {
        const response = await fetch(url, { cache: 'no-store' });
        if (response.status === 200) {
          const action = await response.json();
          const outcome = await perform(action);
          report('action-result', Object.assign({ actionId: action.id, type: action.type, state: shellState() }, outcome));
        }
      } catch (e) {
        // The page is going away, or the dev service is: try again.
      }
      setTimeout(poll, 100);
    }
    poll();
  }

  window.addEventListener('error', (event) => report('error', { message: String(event.message) }));

  window.Kestrune = {
    config, storageKeys, session, saveSession, clearSession, api, invoke, runCommand, showOutcome, errorText,
    bindCommandButtons, registerArgs, renderShellPanel, shellState, mountTimerCard, formatElapsed, report, setText,
  };

  document.addEventListener('DOMContentLoaded', () => {
    renderShellPanel();
    setInterval(renderShellPanel, 1000);
    report('loaded', { state: shellState(), title: document.title });
    startDriver();
  });
})();
