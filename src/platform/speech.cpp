/*
 * Wraps espeak-ng in synchronous mode, so speech is rendered into a caller's sample vector rather
 * than played. Open claims the single process-wide slot in g_open, starts the library once and
 * caches its sample rate in g_rate, then picks the voice and installs OnSamples. Render cuts the
 * text to a whole-character prefix and passes a Collect through espeak_Synth's user data, so the
 * callback can append samples up to the time limit. The destructor releases the slot so that a
 * later Open can succeed.
 */
#include "platform/speech.h"

#include <atomic>

#if SERENADE_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace serenade::platform {

namespace {

// Set while a SpeechSynth exists. Open claims it with exchange, and every failing path and the
// destructor clear it again.
std::atomic<bool> g_open{false};
// espeak-ng is started once and left running: stopping it (espeak_Terminate)
// can hang in the library, waiting on a thread of its own.
int g_rate = 0;

#if SERENADE_HAVE_ESPEAK
struct Collect {
  std::vector<std::int16_t>* out;
  std::size_t limit;
};

// Returning 1 asks espeak-ng to stop synthesising. The room is clamped, so a vector that is
// already full gives 0 rather than wrapping.
int OnSamples(short* wav, int count, espeak_EVENT* events) {
  auto* c = events ? static_cast<Collect*>(events->user_data) : nullptr;
  if (!c) return 1;
  if (wav && count > 0) {
    const std::size_t room = c->limit - std::min(c->limit, c->out->size());
    c->out->insert(c->out->end(), wav, wav + std::min<std::size_t>(room, static_cast<std::size_t>(count)));
    if (c->out->size() >= c->limit) return 1;  // stop here
  }
  return 0;
}

// The longest prefix of `text` within `bytes` that ends on a UTF-8 character.
std::size_t CutUtf8(const std::string& text, std::size_t bytes) {
  // Steps back from the first byte past the cut over continuation bytes: for a three-byte
  // character E3 81 82 and bytes 2, indexes 2 and then 1 are continuations, so the result is 0.
  if (text.size() <= bytes) return text.size();
  std::size_t n = bytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}
#endif

}  // namespace

std::unique_ptr<SpeechSynth> SpeechSynth::Open(const std::string& voice, std::string* why) {
#if SERENADE_HAVE_ESPEAK
  if (g_open.exchange(true)) {
    if (why) *why = "a speech synthesiser is already open";
    return nullptr;
  }
  // Initialised only on the first successful Open; later opens reuse the cached rate because the
  // library is never terminated.
  if (g_rate <= 0) g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
  const int rate = g_rate;
  if (rate <= 0) {
    g_open = false;
    if (why) *why = "espeak-ng could not start (its data is missing)";
    return nullptr;
  }
  if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) {
    g_open = false;
    if (why) *why = "espeak-ng has no voice \"" + voice + "\"";
    return nullptr;
  }
  espeak_SetSynthCallback(&OnSamples);
  return std::unique_ptr<SpeechSynth>(new SpeechSynth(rate));
#else
  (void)voice;
  if (why) *why = "built without espeak-ng";
  return nullptr;
#endif
}

SpeechSynth::~SpeechSynth() { g_open = false; }

bool SpeechSynth::Render(const std::string& utf8, std::vector<std::int16_t>* samples, std::string* why) {
  samples->clear();
  if (utf8.empty()) return true;
#if SERENADE_HAVE_ESPEAK
  const std::string text = utf8.substr(0, CutUtf8(utf8, kMaxTextBytes));
  Collect collect{samples, static_cast<std::size_t>(kMaxSeconds * rate_)};
  // The length passed counts the terminating NUL.
  const espeak_ERROR e = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                                      &collect);
  if (e != EE_OK) {
    if (why) *why = "espeak-ng could not speak the text (error " + std::to_string(static_cast<int>(e)) + ")";
    return false;
  }
  return true;
#else
  if (why) *why = "built without espeak-ng";
  return false;
#endif
}

}  // namespace serenade::platform
