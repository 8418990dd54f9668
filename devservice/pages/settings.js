// The settings page: the timer window's preferences, updates, and the timer.
(function () {
  'use strict';
  const { setText } = Kestrune;

  function showPrefs(prefs) {
    if (!prefs || typeof prefs !== 'object') return;
    const onTop = document.getElementById('pref-always-on-top');
    if (onTop && typeof prefs.alwaysOnTop === 'boolean') onTop.value = String(prefs.alwaysOnTop);
    const shortcut = document.getElementById('pref-shortcut');
    if (shortcut && document.activeElement !== shortcut) shortcut.value = prefs.shortcut || '';
    setText('pref-on-top-applies', String(prefs.alwaysOnTopApplies));
    setText('pref-current-shortcut', prefs.shortcut === null || prefs.shortcut === undefined ? 'none' : prefs.shortcut);
    setText('pref-shortcut-error', prefs.shortcutError ? prefs.shortcutError : 'none', prefs.shortcutError ? 'error' : 'muted');
  }

  Kestrune.mountTimerCard();
  Kestrune.bindCommandButtons((command, value) => {
    if (command === 'desktop_popover_prefs' || command === 'desktop_set_popover_prefs') showPrefs(value);
  });
  // Load the current preferences once the shell is there.
  if (typeof window.__kestruneInvoke === 'function') {
    Kestrune.invoke('desktop_popover_prefs', {}).then(showPrefs, (e) => setText('pref-shortcut-error', Kestrune.errorText(e), 'error'));
  } else {
    setText('pref-on-top-applies', 'not inside Kestrune Desktop', 'muted');
  }
})();
