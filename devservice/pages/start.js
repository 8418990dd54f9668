// The start page: timer, desktop panel and every desktop command.
(function () {
  'use strict';
  Kestrune.mountTimerCard();
  Kestrune.bindCommandButtons();
  // Tell the dev service once the page has been drawn (benchmarks read the time).
  requestAnimationFrame(() => requestAnimationFrame(() => {
    fetch('/ready?page=start&instance=' + Date.now(), { cache: 'no-store' }).catch(() => {});
  }));
})();
