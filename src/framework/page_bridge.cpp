/*
 * Builds the scripts that carry calls between a page and the application, and reads the messages
 * they send. A call starts in the page script's invoke, crosses to the channel script as a
 * document event, gets the key added there and is posted to the native side, where
 * parse_bridge_message checks it. The outcome returns as another document event and is matched to
 * its promise by id. Application events go the other way, through a script that calls deliver. The
 * two scripts may start in either order, because calls queue until the channel side has announced
 * itself.
 */
#include "framework/page_bridge.hpp"

#include <random>

#include "framework/app.hpp"

namespace quorvel::framework {

// The key is 32 hexadecimal digits of 4 bits each, 128 bits in all. Its alphabet matters to
// bridge_channel_script, which puts the key into a script without escaping it.
std::string make_bridge_key() {
    std::random_device source;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key;
    // The remainder picks the digit: a draw of 45 leaves 13, which is `d`.
    for (int i = 0; i < 32; ++i) key += kDigits[source() % 16];
    return key;
}

// The key is pasted between double quotes as it is, so it must hold no quote, backslash or line
// break. It stays inside the script's closure and is never put into a document event. The call's
// id is not posted either: the closure keeps it and adds it to the answer.
std::string bridge_channel_script(const std::string& key) {
    // Without the message handler the script returns before it announces itself, so the page's
    // calls stay queued. A reply that is not a string is answered without one, and the page's
    // promise then resolves to undefined.
    return R"JS((function () {
  "use strict";
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quorvel;
  if (!channel) return;
  var key = ")JS" + key + R"JS(";
  function text(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }
  function answer(outcome) {
    document.dispatchEvent(new CustomEvent("quorvel-bridge:answer", { detail: JSON.stringify(outcome) }));
  }
  document.addEventListener("quorvel-bridge:call", function (event) {
    if (typeof event.detail !== "string") return;
    var call;
    try { call = JSON.parse(event.detail); } catch (error) { return; }
    if (!call || typeof call !== "object" || typeof call.cmd !== "string") return;
    var id = call.id;
    var message = { key: key, cmd: call.cmd };
    if (typeof call.bytes === "string") message.bytes = call.bytes;
    else message.args = call.args === undefined ? {} : call.args;
    channel.postMessage(message).then(function (reply) {
      answer(typeof reply === "string" ? { id: id, ok: true, reply: reply } : { id: id, ok: true });
    }, function (error) { answer({ id: id, ok: false, error: text(error) }); });
  });
  function ready() { document.dispatchEvent(new CustomEvent("quorvel-bridge:ready")); }
  document.addEventListener("quorvel-bridge:hello", ready);
  ready();
})();)JS";
}

// The shell object is defined once per window: a second run returns at the top, so the pending
// calls and listeners of the first are kept. `hello` is sent last, when the handlers are in place.
// A channel side already there replies with `ready`, and one that starts later sends `ready` by
// itself.
std::string bridge_page_script() {
    // listen stores the callback before it makes the call, so an event delivered before the answer
    // is not lost, and takes it out again if the call fails. unlisten removes the callback first,
    // so the page hears nothing more even while that call is under way.
    return R"JS((function () {
  "use strict";
  if (window.__QUORVEL_SHELL__) return;
  var listeners = new Map();
  var nextListener = 1;
  var pending = new Map();
  var nextCall = 1;
  // Either side may start first: calls wait until the channel side is there.
  var ready = false;
  var waiting = [];
  function text(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }
  function base64(view) {
    var bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
    var out = "";
    for (var i = 0; i < bytes.length; i++) out += String.fromCharCode(bytes[i]);
    return btoa(out);
  }
  function send(detail) {
    document.dispatchEvent(new CustomEvent("quorvel-bridge:call", { detail: detail }));
  }
  document.addEventListener("quorvel-bridge:ready", function () {
    if (ready) return;
    ready = true;
    var queued = waiting;
    waiting = [];
    queued.forEach(send);
  });
  document.addEventListener("quorvel-bridge:answer", function (event) {
    if (typeof event.detail !== "string") return;
    var outcome;
    try { outcome = JSON.parse(event.detail); } catch (error) { return; }
    var call = outcome && pending.get(outcome.id);
    if (!call) return;
    pending.delete(outcome.id);
    if (!outcome.ok) call.reject(String(outcome.error));
    else if (typeof outcome.reply !== "string") call.resolve(undefined);
    else {
      try { call.resolve(JSON.parse(outcome.reply)); } catch (error) { call.reject(text(error)); }
    }
  });
  function invoke(name, args) {
    var call = { id: nextCall++, cmd: String(name) };
    var detail;
    try {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) call.bytes = base64(args);
      else call.args = args === undefined ? {} : args;
      detail = JSON.stringify(call);
    } catch (error) {
      return Promise.reject(text(error));
    }
    return new Promise(function (resolve, reject) {
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (ready) send(detail);
      else waiting.push(detail);
    });
  }
  function listen(event, callback) {
    var id = nextListener++;
    listeners.set(id, callback);
    return invoke("event/listen", { event: String(event), handler: id }).then(function () {
      return function unlisten() {
        listeners.delete(id);
        return invoke("event/unlisten", { event: String(event), eventId: id });
      };
    }, function (error) {
      listeners.delete(id);
      throw error;
    });
  }
  function deliver(id, payload) {
    var callback = listeners.get(id);
    if (!callback) return;
    try { callback(payload); } catch (error) { console.error(error); }
  }
  // The web view drops a download whose name holds a line break before the
  // shell hears of it, so no download-finished would ever come: the page's
  // download links lose their control characters on the way.
  document.addEventListener("click", function (event) {
    var node = event.target;
    while (node && !(node.tagName && node.tagName.toUpperCase() === "A")) node = node.parentElement;
    if (!node || !node.hasAttribute("download")) return;
    var name = node.getAttribute("download");
    var clean = name.replace(/[\u0000-\u001f\u007f]+/g, " ");
    if (clean !== name) node.setAttribute("download", clean);
  }, true);
  Object.defineProperty(window, "__QUORVEL_SHELL__", {
    value: Object.freeze({ invoke: invoke, listen: listen, deliver: deliver }),
    enumerable: false, configurable: false, writable: false
  });
  document.dispatchEvent(new CustomEvent("quorvel-bridge:hello"));
})();)JS";
}

namespace {

bool is_surrogate_escape(std::string_view text, std::size_t at, char first_low, char first_high) {
    if (text.size() < at + 6 || text[at] != '\\' || text[at + 1] != 'u') return false;
    // Setting bit 0x20 turns D into d and leaves the digits 0 to 9 as they are, so both letter
    // cases match.
    const char d = static_cast<char>(text[at + 2] | 0x20);
    const char x = static_cast<char>(text[at + 3] | 0x20);
    return d == 'd' && x >= first_low && x <= first_high;
}

// The page's JSON with each unpaired surrogate escape (text a script can
// hold but UTF-8 cannot) replaced by U+FFFD; nothing when there is none.
std::optional<std::string> without_lone_surrogates(const std::string& json) {
    std::string out;
    bool replaced = false;
    for (std::size_t at = 0; at < json.size(); ++at) {
        if (json[at] != '\\' || at + 1 >= json.size()) {
            out += json[at];
            continue;
        }
        if (is_surrogate_escape(json, at, '8', 'b') && is_surrogate_escape(json, at + 6, 'c', 'f')) {
            out.append(json, at, 12);
            at += 11;
        } else if (is_surrogate_escape(json, at, '8', 'f')) {
            out += "\\ufffd";
            replaced = true;
            at += 5;
        } else {
            out.append(json, at, 2);
            ++at;
        }
    }
    if (!replaced) return std::nullopt;
    return out;
}

// The message's tree, leaving out (and noting) every array or object nested
// deeper than the arguments may be.
nlohmann::ordered_json parse_bounded(const std::string& text, bool& too_deep) {
    using Json = nlohmann::ordered_json;
    // The message object is level 0, the arguments' own object level 1.
    const auto within_bounds = [&too_deep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            static_cast<std::size_t>(depth) > kMaxArgsDepth) {
            too_deep = true;
            // Only this array or object is dropped and parsing goes on, so the key and the command
            // can still be read and the call refused by name.
            return false;
        }
        return true;
    };
    // With exceptions turned off, malformed text gives a discarded value, which the caller has to
    // test for.
    return Json::parse(text, within_bounds, false);
}

}  // namespace

// There are two ways to fail. A message that is no JSON object, has the wrong key or names no
// command gives nothing. One that passes those checks but has unusable arguments gives a call with
// `refusal` set, whose text names the command.
std::optional<BridgeCall> parse_bridge_message(const std::string& body, const std::string& key) {
    bool too_deep = false;
    auto message = parse_bounded(body, too_deep);
    bool lone_surrogate = false;
    if (message.is_discarded()) {
        // The parser rejects an unpaired surrogate, so only a failed parse is searched for one.
        // The mended text serves to read the key and the command: the call is then refused, and
        // arguments with replaced characters are never handed on.
        if (auto mended = without_lone_surrogates(body)) {
            message = parse_bounded(*mended, too_deep);
            lone_surrogate = true;
        }
    }
    if (!message.is_object()) return std::nullopt;
    const auto found_key = message.find("key");
    if (found_key == message.end() || !found_key->is_string() || found_key->get<std::string>() != key) {
        return std::nullopt;
    }
    const auto command = message.find("cmd");
    if (command == message.end() || !command->is_string()) return std::nullopt;
    // The arguments start as an empty object, so a message without `args` reads the same as one
    // that sends `{}`.
    BridgeCall call{command->get<std::string>(), nlohmann::ordered_json::object(), std::nullopt, std::nullopt};
    if (lone_surrogate) {
        call.refusal = "invalid args for command `" + call.command + "`: a text holds an unpaired surrogate";
        return call;
    }
    if (too_deep) {
        call.refusal = "invalid args for command `" + call.command + "`: the arguments are nested more than " +
                       std::to_string(kMaxArgsDepth) + " levels deep";
        return call;
    }
    // A string under `bytes` wins over `args`, and `bytes` of another type is ignored. The text is
    // stored as it came, still in the base64 form that the page script gives it.
    if (const auto bytes = message.find("bytes"); bytes != message.end() && bytes->is_string()) {
        call.bytes = bytes->get<std::string>();
    } else if (const auto args = message.find("args"); args != message.end()) {
        call.args = std::move(*args);
    }
    return call;
}

bool is_local_page(const std::string& url) {
    const std::string origin = kAppOrigin;
    // The origin must be the whole address or be followed by `/`, `?` or `#`. A plain prefix test
    // would also accept a longer host name that merely begins with the origin.
    return url == origin || url.starts_with(origin + "/") || url.starts_with(origin + "?") ||
           url.starts_with(origin + "#");
}

// Writes one line of JSON, with characters beyond ASCII left unescaped. Bytes that are not valid
// UTF-8 become U+FFFD, where dump would throw by default.
std::string page_json(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Gives the text as the page would receive it, by writing it as JSON and reading it back. Valid
// UTF-8 comes back unchanged, and a stray byte 0xFF comes back as U+FFFD.
std::string page_text(const std::string& text) {
    return nlohmann::ordered_json::parse(page_json(text)).get<std::string>();
}

// The payload goes in as JSON, which the script reads as a literal. In a page without the shell
// object the first test stops the script quietly, and deliver ignores a listener number it no
// longer has.
std::string event_delivery_script(unsigned long listener, const nlohmann::ordered_json& payload) {
    return "window.__QUORVEL_SHELL__ && window.__QUORVEL_SHELL__.deliver(" + std::to_string(listener) + ", " +
           page_json(payload) + ");";
}

}  // namespace quorvel::framework
