// Reports a long press inside a preview page to the operator client: a
// pointer held for 600 ms without moving more than 10 pixels.
(function () {
  if (window.__halvoLongPress) return;
  window.__halvoLongPress = true;
  var timer = null, start = null;
  function clear() { if (timer) { clearTimeout(timer); timer = null; } }
  function describe(target) {
    if (!target || !target.tagName) return '';
    var text = (target.innerText || target.textContent || '').trim();
    return target.tagName.toLowerCase() + (target.id ? '#' + target.id : '') + ': ' + text.slice(0, 200);
  }
  document.addEventListener('pointerdown', function (event) {
    clear();
    start = { x: event.clientX, y: event.clientY, target: event.target };
    timer = setTimeout(function () {
      timer = null;
      window.halvoOperatorFeedback.postMessage({
        kind: 'long_press', x: start.x, y: start.y,
        url: location.href, element: describe(start.target)
      });
    }, 600);
  }, true);
  document.addEventListener('pointermove', function (event) {
    if (start && Math.hypot(event.clientX - start.x, event.clientY - start.y) > 10) clear();
  }, true);
  ['pointerup', 'pointercancel', 'scroll'].forEach(function (name) {
    document.addEventListener(name, clear, true);
  });
})();
