// The page side of the program, run before it starts: sound on Web Audio, sharing through the
// share sheet, and the log's lines in the console.

Module['printErr'] = function(text) {
  if (/^quarterturn error /.test(text)) {
    console.error(text);
  } else {
    console.log(text);
  }
};

// Browsers give a page sound only after a touch, a click or a key: the audio context is made at
// the first of them, and the music asked for until then starts with it.
Module['qtAudio'] = (function() {
  var context = null;
  var buffers = {};
  var waiting = {};
  var music = null;  // what the game wants playing: {path, loop}
  var musicSource = null;
  var audio = {starts: 0, effects: 0, failures: 0};

  function withBuffer(path, then) {
    if (buffers[path]) {
      then(buffers[path]);
      return;
    }
    if (waiting[path]) {
      waiting[path].push(then);
      return;
    }
    var bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      audio.failures++;
      console.error('quarterturn error [audio] no sound file ' + path);
      return;
    }
    waiting[path] = [then];
    var copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    context.decodeAudioData(copy).then(
        function(decoded) {
          buffers[path] = decoded;
          var callers = waiting[path];
          delete waiting[path];
          callers.forEach(function(caller) {
            caller(decoded);
          });
        },
        function(e) {
          delete waiting[path];
          audio.failures++;
          console.error('quarterturn error [audio] cannot decode ' + path + ': ' + e);
        });
  }

  function startMusic() {
    var wanted = music;
    withBuffer(wanted.path, function(decoded) {
      if (music !== wanted || !context) {
        return;  // stopped or replaced while decoding
      }
      var source = context.createBufferSource();
      source.buffer = decoded;
      source.loop = wanted.loop;
      source.connect(context.destination);
      source.start();
      musicSource = source;
      audio.starts++;
    });
  }

  function stopSource() {
    if (musicSource) {
      try {
        musicSource.stop();
      } catch (e) {
      }
      musicSource = null;
    }
  }

  function unlock() {
    if (context) {
      if (context.state === 'suspended') {
        context.resume();
      }
      return;
    }
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      return;
    }
    context = new Context();
    audio.unlocked = true;
    if (music) {
      startMusic();
    }
  }
  ['touchend', 'mouseup', 'keydown'].forEach(function(name) {
    window.addEventListener(name, unlock, {capture: true, passive: true});
  });

  audio.effect = function(path, pitch, pan, gain) {
    if (!context) {
      return;  // no sound before the first touch
    }
    audio.effects++;
    withBuffer(path, function(decoded) {
      var source = context.createBufferSource();
      source.buffer = decoded;
      source.playbackRate.value = pitch > 0 ? pitch : 1;
      var gainNode = context.createGain();
      gainNode.gain.value = gain;
      var last = source;
      if (context.createStereoPanner) {
        var panner = context.createStereoPanner();
        panner.pan.value = Math.max(-1, Math.min(1, pan));
        source.connect(panner);
        last = panner;
      }
      last.connect(gainNode);
      gainNode.connect(context.destination);
      source.start();
      audio.starts++;
    });
  };
  audio.music = function(path, loop) {
    stopSource();
    music = {path: path, loop: loop};
    if (context) {
      startMusic();
    }
  };
  audio.stopMusic = function() {
    music = null;
    stopSource();
  };
  audio.musicPlaying = function() {
    return musicSource !== null;
  };
  audio.state = function() {
    return context ? context.state : 'none';
  };
  // A page out of sight is silent, as an app in the background is: the game only stops its
  // frames, and a browser would play on.
  document.addEventListener('visibilitychange', function() {
    if (!context) {
      return;
    }
    if (document.hidden) {
      context.suspend();
    } else {
      context.resume();
    }
  });
  return audio;
})();

// The screenshot goes to the share sheet with the file when the browser can share files (a
// phone's reaches the social apps), and is downloaded under its dated name otherwise.
Module['qtShare'] = function(bytes, name, type, text) {
  function download() {
    var url = URL.createObjectURL(new Blob([bytes], {type: type}));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.rel = 'noopener';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() {
      URL.revokeObjectURL(url);
    }, 60000);
    Module['qtShared'] = {how: 'download', name: name, size: bytes.length};
  }
  // A browser that cannot share this file (no share sheet, or none for files) says so, or
  // throws; either way the file is downloaded.
  var file = null;
  var canShare = false;
  try {
    file = new File([bytes], name, {type: type});
    canShare = !!(navigator.canShare && navigator.share && navigator.canShare({files: [file]}));
  } catch (e) {
  }
  if (canShare) {
    navigator.share({files: [file], text: text})
        .then(
            function() {
              Module['qtShared'] = {how: 'share', name: name, size: bytes.length};
            },
            function(e) {
              // The player closed the sheet: nothing more. Any other refusal (the tap's
              // permission ran out, the sheet failed) still leaves them the file.
              if (e && e.name === 'AbortError') {
                Module['qtShared'] = {how: 'cancelled', name: name, size: bytes.length};
              } else {
                download();
              }
            });
    return;
  }
  download();
};
