// The timer window's page: the running timer, start/stop, and the window
// commands it hands to the desktop through its URL fragment.
(function () {
  'use strict';
  const card = Kestrune.mountTimerCard();
  let refreshes = 0;

  // Count the desktop's refresh calls, then refresh as every timer page does.
  const refreshTimer = window.__kestruneRefresh;
  window.__kestruneRefresh = function () {
    refreshes += 1;
    Kestrune.setText('refresh-count', String(refreshes));
    refreshTimer();
  };

  document.getElementById('refresh-timer').addEventListener('click', () => card.refresh());
  for (const button of document.querySelectorAll('button[data-window-command]')) {
    button.addEventListener('click', () => {
      location.hash = '#__cmd__:' + button.dataset.windowCommand;
    });
  }
})();
