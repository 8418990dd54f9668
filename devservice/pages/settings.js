// The settings page: the timer window's preferences, updates, and the timer.
(function () {
  'use strict';
  const { setText } = Kestrune;
  const $ = (id) => document.getElementById(id);

  // KeyboardEvent.code names the key pressed, whatever the layout or the
  // modifiers make of it: Shift+1 is "Digit1" (so "SHIFT+1"), never "!".
  const namedCodes = {
    Space: 'Space', Enter: 'Enter', NumpadEnter: 'Enter', Escape: 'Escape', Tab: 'Tab', Backspace: 'Backspace',
    Delete: 'Delete', Insert: 'Insert', Home: 'Home', End: 'End', PageUp: 'PageUp', PageDown: 'PageDown',
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right',
  };
  const modifierCodes = /^(Control|Shift|Alt|Meta|OS)(Left|Right)?$/;

  function keyOfCode(code) {
    let match = /^Key([A-Z])$/.exec(code);
    if (match) return match[1];
    match = /^(?:Digit|Numpad)([0-9])$/.exec(code);
    if (match) return match[1];
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
    return namedCodes[code] || code;  // anything else is sent as it is, for the shell to refuse
  }

  function shortcutOfEvent(event) {
    const parts = [];
    if (event.ctrlKey) parts.push('Ctrl');
    if (event.altKey) parts.push('Alt');
    if (event.shiftKey) parts.push('Shift');
    if (event.metaKey) parts.push('Super');
    if (!modifierCodes.test(event.code)) parts.push(keyOfCode(event.code));
    return parts.join('+');
  }

  function showShortcutError(text) {
    setText('pref-shortcut-error', text || '', text ? 'error' : 'muted');
  }

  function showPrefs(prefs) {
    if (!prefs || typeof prefs !== 'object') return;
    if (typeof prefs.alwaysOnTop === 'boolean') $('pref-always-on-top').checked = prefs.alwaysOnTop;
    const field = $('pref-shortcut');
    if (document.activeElement !== field) field.value = prefs.shortcut || '';
    // "alwaysOnTopApplies": whether this desktop keeps a window above the others when asked.
    setText('pref-on-top-applies', prefs.alwaysOnTopApplies === true ? '(this desktop honours it)'
      : '(this desktop does not honour it: the timer window stays an ordinary window)', 'muted');
    setText('pref-current-shortcut', prefs.shortcut === null || prefs.shortcut === undefined ? 'none' : prefs.shortcut);
    setText('pref-on-top-error', '');
    showShortcutError(prefs.shortcutError);
  }

  function save(args, onError) {
    return Kestrune.invoke('desktop_set_popover_prefs', args).then(showPrefs, (e) => onError(Kestrune.errorText(e)));
  }

  function bindTimerWindowSection() {
    const onTop = $('pref-always-on-top');
    onTop.addEventListener('change', () => {
      const wanted = onTop.checked;
      save({ alwaysOnTop: wanted }, (text) => {
        onTop.checked = !wanted;
        setText('pref-on-top-error', text, 'error');
      });
    });

    const field = $('pref-shortcut');
    field.addEventListener('keydown', (event) => {
      if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) return;  // leave the field
      event.preventDefault();
      field.value = shortcutOfEvent(event);
    });
    $('pref-save-shortcut').addEventListener('click', () => {
      save({ shortcut: field.value, setShortcut: true }, showShortcutError);
    });
    $('pref-clear-shortcut').addEventListener('click', () => {
      field.value = '';
      save({ setShortcut: true }, showShortcutError);
    });
  }

  function showAwayPrefs(prefs) {
    if (!prefs || typeof prefs !== 'object') return;
    if (typeof prefs.enabled === 'boolean') $('away-enabled').checked = prefs.enabled;
    if (typeof prefs.minutes === 'number' && document.activeElement !== $('away-minutes'))
      $('away-minutes').value = String(prefs.minutes);
    setText('away-error', '', 'muted');
  }

  function bindAwaySection() {
    const fail = (e) => setText('away-error', Kestrune.errorText(e), 'error');
    const enabled = $('away-enabled');
    enabled.addEventListener('change', () => {
      const wanted = enabled.checked;
      Kestrune.invoke('desktop_set_away_prefs', { enabled: wanted }).then(showAwayPrefs, (e) => {
        enabled.checked = !wanted;
        fail(e);
      });
    });
    $('away-save-minutes').addEventListener('click', () => {
      // Sent as typed: the shell says what it takes.
      const text = $('away-minutes').value.trim();
      const minutes = /^-?[0-9]+$/.test(text) ? Number(text) : text;
      Kestrune.invoke('desktop_set_away_prefs', { minutes }).then(showAwayPrefs, fail);
    });
  }

  function showReminderPrefs(prefs) {
    if (!prefs || typeof prefs !== 'object') return;
    if (typeof prefs.enabled === 'boolean') $('reminder-enabled').checked = prefs.enabled;
    if (typeof prefs.minutes === 'number') $('reminder-minutes').value = String(prefs.minutes);
    if (Array.isArray(prefs.days))
      document.querySelectorAll('#reminder-days input').forEach((box) => {
        box.checked = prefs.days.includes(Number(box.dataset.day));
      });
    if (typeof prefs.from === 'string') $('reminder-from').value = prefs.from;
    if (typeof prefs.to === 'string') $('reminder-to').value = prefs.to;
    $('reminder-long-hours').value = typeof prefs.longTimerHours === 'number' ? String(prefs.longTimerHours) : '';
    setText('reminder-error', '', 'muted');
  }

  function bindReminderSection() {
    const fail = (e) => setText('reminder-error', Kestrune.errorText(e), 'error');
    const enabled = $('reminder-enabled');
    enabled.addEventListener('change', () => {
      const wanted = enabled.checked;
      Kestrune.invoke('desktop_set_reminder_prefs', { enabled: wanted }).then(showReminderPrefs, (e) => {
        enabled.checked = !wanted;
        fail(e);
      });
    });
    $('reminder-save').addEventListener('click', () => {
      // Sent as entered: the shell says what it takes.
      const number = (text) => (/^-?[0-9]+$/.test(text) ? Number(text) : text);
      const hours = $('reminder-long-hours').value.trim();
      const days = [];
      document.querySelectorAll('#reminder-days input').forEach((box) => {
        if (box.checked) days.push(Number(box.dataset.day));
      });
      Kestrune.invoke('desktop_set_reminder_prefs', {
        minutes: number($('reminder-minutes').value.trim()),
        days,
        from: $('reminder-from').value,
        to: $('reminder-to').value,
        longTimerHours: hours === '' ? null : number(hours),
      }).then(showReminderPrefs, fail);
    });
  }

  Kestrune.mountTimerCard();
  bindTimerWindowSection();
  bindAwaySection();
  bindReminderSection();
  Kestrune.bindCommandButtons((command, value) => {
    if (command === 'desktop_popover_prefs') showPrefs(value);
    if (command === 'desktop_away_prefs') showAwayPrefs(value);
    if (command === 'desktop_reminder_prefs') showReminderPrefs(value);
  });
  // Load the current preferences once the shell is there.
  if (typeof window.__kestruneInvoke === 'function') {
    Kestrune.invoke('desktop_popover_prefs', {}).then(showPrefs, (e) => showShortcutError(Kestrune.errorText(e)));
    Kestrune.invoke('desktop_away_prefs', {}).then(showAwayPrefs, (e) => setText('away-error', Kestrune.errorText(e), 'error'));
    Kestrune.invoke('desktop_reminder_prefs', {}).then(showReminderPrefs,
      (e) => setText('reminder-error', Kestrune.errorText(e), 'error'));
  } else {
    setText('pref-on-top-applies', '(only inside Kestrune Desktop)', 'muted');
  }
})();
