// The page around the program: the canvas sized to the screen in device pixels, the loading bar,
// the test settings and the offline cache.
(function() {
'use strict';
// The game's pages are portrait; a wide window shows a portrait column in its middle.
var kAspect = 640 / 1136;
var canvas = document.getElementById('canvas');
var bar = document.querySelector('#loading div');
var message = document.getElementById('message');

function layout() {
  var width = window.innerWidth;
  var height = window.innerHeight;
  if (width / height > 0.75) {
    width = Math.round(height * kAspect);
  }
  var ratio = window.devicePixelRatio || 1;
  canvas.style.width = width + 'px';
  canvas.style.height = height + 'px';
  canvas.style.left = Math.round((window.innerWidth - width) / 2) + 'px';
  canvas.style.top = '0px';
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
}
// Sized once, before the program starts: the game lays out its scenes for one screen size.
layout();

// Test-only: "?test-clock=SECONDS" pins the clock that deals the boards and makes every frame
// one animation interval, so that a test plays the same game every time; with "&test-step"
// no frame runs until the test calls Module.qtStep(count).
var args = [];
var params = new URLSearchParams(window.location.search);
var clock = params.get('test-clock');
if (clock !== null) {
  if (/^[0-9]{1,10}$/.test(clock)) {
    args.push('--pin-clock', clock, '--fixed-frames');
    if (params.get('test-step') !== null) {
      args.push('--stepped-by-page');
    }
  } else {
    console.error('quarterturn error [page] test-clock must be a number of seconds');
  }
}

// The leaderboard server: the one the site was built for (web.sh --leaderboard URL writes it
// into the page), else the page's "?leaderboard=URL"; the program checks it as the desktop's.
var serverMeta = document.querySelector('meta[name="quarterturn-leaderboard"]');
var leaderboard = serverMeta && serverMeta.content ? serverMeta.content : params.get('leaderboard');
if (leaderboard) {
  args.push('--leaderboard', leaderboard);
}

// The loading bar: the title's files before the title shows, then, thinner along the bottom of
// the title, the rest of the game's files. Until they are all here the game takes no touch (its
// play scene would have no pictures); the bar says why.
var loading = document.getElementById('loading');
var rest = {started: false, arrived: false, name: ''};
function showProgress(loaded, total) {
  if (total > 0) {
    bar.style.width = Math.min(100, 100 * loaded / total) + '%';
  }
}
window.Module = {
  canvas: canvas,
  arguments: args,
  setStatus: function(text) {
    var downloads = window.Module.dataFileDownloads || {};
    if (rest.started) {
      // The loader's figures add up every package; the bar now shows the rest's alone.
      var own = downloads[rest.name];
      if (own) {
        showProgress(own.loaded, own.total);
      }
      return;
    }
    var progress = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
    if (progress) {
      showProgress(Number(progress[1]), Number(progress[2]));
    }
  },
  // The loader of a package counts itself as a dependency of the program until its files are in
  // place: after the start, none left means the rest has arrived.
  monitorRunDependencies: function(left) {
    if (rest.started && !rest.arrived && left === 0) {
      restArrived();
    }
  },
  postRun: [loadRest],
  qtStep: function(count) {
    window.Module._qt_step_frames(count);
  },
  onFirstFrame: function() {
    window.Module.qtFirstFrameAt = performance.now();
    message.textContent = '';
    if (!rest.arrived) {
      loading.className = 'behind';
    }
  },
  onAbort: function(what) {
    message.textContent = 'The game could not start: ' + what;
  },
};
function loadRest() {
  rest.started = true;
  rest.name = restFile.replace('.js', '.data');
  bar.style.width = '0';
  appendScript(restFile);
}
function restArrived() {
  rest.arrived = true;
  loading.style.display = 'none';
  window.Module.qtRestArrived = performance.now();
  keepForOffline();
}
// Touches, clicks and keys wait for the rest: the canvas hears none until then (these listeners
// run before the canvas's and the program's own; the page's sound still unlocks at the first
// touch). A move or a lift of a touch the game never saw begin means nothing to it.
['touchstart', 'mousedown', 'keydown'].forEach(function(name) {
  window.addEventListener(name, function(event) {
    if (!rest.arrived) {
      event.stopPropagation();
    }
  }, {capture: true});
});
window.addEventListener('error', function(event) {
  message.textContent = 'The game stopped: ' + event.message;
});
// Nothing behind the game scrolls, zooms or selects.
document.addEventListener('gesturestart', function(event) {
  event.preventDefault();
});
document.addEventListener('touchmove', function(event) {
  event.preventDefault();
}, {passive: false});

// The title's sounds and images at the density the game draws with on this screen (its rule: the
// smallest density not below the scale over a 640-unit-wide page), then the program, executed
// in this order; the rest of the files at the same density once the program runs.
var scale = canvas.width / 640;
var density = 1;
while (density < 3 && scale > density + 1e-4) {
  density++;
}
var files = ['assets-title-' + density + 'x.js', 'quarterturn.js'];
var restFile = 'assets-rest-' + density + 'x.js';
window.Module.qtDensity = density;
function appendScript(file) {
  var script = document.createElement('script');
  script.src = file;
  script.async = false;
  document.body.appendChild(script);
}
files.forEach(appendScript);

// What this screen loaded, kept for offline play in the service worker's cache (sw.js); the
// files come from the browser's cache, so nothing is downloaded twice.
var offline =
    'serviceWorker' in navigator && window.caches && params.get('test-no-offline') === null;
function keepForOffline() {
  if (!offline) {
    return;
  }
  var kept =
      files.concat(['quarterturn.wasm', files[0].replace('.js', '.data'), restFile, rest.name]);
  caches.open('quarterturn-v1')
      .then(function(cache) {
        return cache.addAll(kept);
      })
      .then(
          function() {
            window.Module.qtOffline = true;
          },
          function(e) {
            console.log('quarterturn info [page] not kept for offline play: ' + e);
          });
}

if (offline) {
  window.addEventListener('load', function() {
    navigator.serviceWorker.register('sw.js').catch(function(e) {
      console.log('quarterturn info [page] no offline copy: ' + e);
    });
  });
}
})();
