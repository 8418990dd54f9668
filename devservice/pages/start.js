// The start page: timer, desktop panel and every desktop command.
(function () {
  'use strict';
  Kestrune.mountTimerCard();
  // "Save timer settings" sends what the inputs beside it show: "always on
  // top" unless left unchanged, the shortcut only when "set shortcut" is
  // ticked (an empty field turns the shortcut off).
  Kestrune.registerArgs('prefs', () => {
    const args = {};
    const onTop = document.getElementById('pref-always-on-top').value;
    if (onTop !== '') args.alwaysOnTop = onTop === 'true';
    if (document.getElementById('pref-set-shortcut').checked) {
      args.setShortcut = true;
      const shortcut = document.getElementById('pref-shortcut').value.trim();
      if (shortcut !== '') args.shortcut = shortcut;
    }
    return args;
  });
  Kestrune.bindCommandButtons();
  // Tell the dev service once the page has been drawn (benchmarks read the time).
  requestAnimationFrame(() => requestAnimationFrame(() => {
    fetch('/ready?page=start&instance=' + Date.now(), { cache: 'no-store' }).catch(() => {});
  }));
})();
