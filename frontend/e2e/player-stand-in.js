// A stand-in for the video site's embedded player, for tests only: the real
// player script cannot load here. It is run before the page's own scripts
// (Playwright's addInitScript, or the program probe's document script), so
// the page finds the player class already present. Each player plays the
// stand-in backend's sample video in a real <video> element, so playheads,
// seeks and pauses are the browser's own.
(function installPlayerStandIn() {
  "use strict";
  if (window.YT && window.YT.Player) return;

  // The stand-in backend serves the sample. A page served by the stand-in
  // itself (Playwright) asks its own origin; the shell's page asks the
  // backend's fixed address.
  function standInOrigin() {
    if (typeof window.__PLAYER_STAND_IN_ORIGIN__ === "string") return window.__PLAYER_STAND_IN_ORIGIN__;
    var here = window.location;
    var local = here.hostname === "127.0.0.1" || here.hostname === "localhost";
    if ((here.protocol === "http:" || here.protocol === "https:") && local) return here.origin;
    return "http://127.0.0.1:47391";
  }

  var State = { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 };
  var record = { created: [], destroyed: 0, players: [] };

  function Player(target, options) {
    var host = typeof target === "string" ? document.getElementById(target) : target;
    if (!host) throw new Error("player stand-in: no element to play in");
    options = options || {};
    var vars = options.playerVars || {};
    var events = options.events || {};
    var self = this;
    var video = document.createElement("video");
    video.setAttribute("data-player-stand-in", options.videoId || "");
    video.muted = true;
    video.playsInline = true;
    video.preload = "auto";
    video.style.width = "100%";
    video.style.height = "100%";
    video.style.display = "block";
    video.style.background = "#000";
    video.src = standInOrigin() + "/__media/sample.mp4";
    host.appendChild(video);
    this._video = video;
    this._state = State.UNSTARTED;
    this._destroyed = false;
    record.created.push({ videoId: options.videoId, playerVars: vars });
    record.players.push(this);

    function emitState(data) {
      self._state = data;
      if (typeof events.onStateChange === "function") events.onStateChange({ target: self, data: data });
    }
    video.addEventListener("playing", function () { emitState(State.PLAYING); });
    video.addEventListener("pause", function () { if (!video.ended) emitState(State.PAUSED); });
    video.addEventListener("waiting", function () { emitState(State.BUFFERING); });
    video.addEventListener("ended", function () { emitState(State.ENDED); });
    video.addEventListener(
      "loadedmetadata",
      function () {
        if (self._destroyed) return;
        var start = Number(vars.start);
        if (start > 0) video.currentTime = start;
        emitState(State.CUED);
        if (typeof events.onReady === "function") events.onReady({ target: self });
      },
      { once: true },
    );
  }

  Player.prototype.getCurrentTime = function () { return this._video.currentTime || 0; };
  Player.prototype.getDuration = function () {
    var duration = this._video.duration;
    return isFinite(duration) ? duration : 0;
  };
  Player.prototype.seekTo = function (seconds) { this._video.currentTime = Math.max(0, Number(seconds) || 0); };
  Player.prototype.playVideo = function () {
    var played = this._video.play();
    if (played && typeof played.catch === "function") played.catch(function () {});
  };
  Player.prototype.pauseVideo = function () { this._video.pause(); };
  Player.prototype.stopVideo = function () { this._video.pause(); this._video.currentTime = 0; };
  Player.prototype.getPlayerState = function () { return this._state; };
  Player.prototype.getIframe = function () { return this._video; };
  Player.prototype.destroy = function () {
    if (this._destroyed) return;
    this._destroyed = true;
    record.destroyed += 1;
    this._video.pause();
    this._video.removeAttribute("src");
    this._video.load();
    this._video.remove();
  };

  window.YT = { Player: Player, PlayerState: State, loaded: 1 };
  // Tests read what the page asked of the player here.
  Object.defineProperty(window, "__playerStandIn", { value: record, enumerable: false });
})();
