/*
 * Decodes an Ogg Vorbis stream held in memory through vorbisfile's callback interface, with a
 * small cursor taking the place of a file. Open builds a State on the heap and passes the address
 * of its source to the library as the datasource, so that address must not move. Read turns the
 * library's per-channel float buffers into interleaved frames. Seek and Tell work in frames
 * through the library's PCM position.
 */
#include "platform/vorbis_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace serenade::platform {
namespace {

struct MemorySource {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t pos = 0;
};

// Copies whole items only, as fread does: with size 4, count 5 and 10 bytes left, items is 2, so 8
// bytes are copied and the last 2 stay unread; 0 tells the library nothing is left.
std::size_t ReadCallback(void* out, std::size_t size, std::size_t count, void* source) {
  auto* s = static_cast<MemorySource*>(source);
  if (size == 0 || count == 0) return 0;
  const std::size_t left = s->size - s->pos;
  const std::size_t items = std::min(count, left / size);
  if (items == 0) return 0;
  std::memcpy(out, s->data + s->pos, items * size);
  s->pos += items * size;
  return items;
}

// Landing exactly on the end is allowed; a target before 0 or past the size fails and leaves pos
// as it was, e.g. size 100, pos 40, SEEK_CUR -50 gives -10 and returns -1.
int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  auto* s = static_cast<MemorySource*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(s->pos);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(s->size);
  else if (whence != SEEK_SET) return -1;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(s->size)) return -1;
  s->pos = static_cast<std::size_t>(target);
  return 0;
}

long TellCallback(void* source) { return static_cast<long>(static_cast<MemorySource*>(source)->pos); }

const char* ErrorText(int code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Ogg Vorbis data";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "bad Vorbis header";
    case OV_EFAULT: return "decoder fault";
    case OV_EINVAL: return "invalid stream";
    case OV_EBADLINK: return "damaged stream link";
    case OV_ENOSEEK: return "stream cannot seek";
    case OV_HOLE: return "data interrupted";
    default: return "decoding error";
  }
}

}  // namespace

// Kept behind a pointer so the MemorySource address given to ov_open_callbacks stays fixed; open
// tells the destructor whether ov_clear has a set-up file to release.
struct VorbisDecoder::State {
  std::shared_ptr<const void> owner;
  MemorySource source;
  OggVorbis_File file;
  bool open = false;
};

VorbisDecoder::VorbisDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

VorbisDecoder::~VorbisDecoder() {
  if (state_->open) ov_clear(&state_->file);
}

std::unique_ptr<VorbisDecoder> VorbisDecoder::Open(std::shared_ptr<const void> owner, const std::uint8_t* data,
                                                   std::size_t size, std::string* error) {
  auto state = std::make_unique<State>();
  state->owner = std::move(owner);
  state->source = {data, data ? size : 0, 0};
  const ov_callbacks callbacks = {&ReadCallback, &SeekCallback, nullptr, &TellCallback};
  const int rc = ov_open_callbacks(&state->source, &state->file, nullptr, 0, callbacks);
  if (rc != 0) {
    if (error) *error = ErrorText(rc);
    return nullptr;
  }
  state->open = true;
  std::unique_ptr<VorbisDecoder> decoder(new VorbisDecoder(std::move(state)));
  // The decoder already owns the opened file here, so returning null below frees it through the
  // destructor's ov_clear.
  const vorbis_info* info = ov_info(&decoder->state_->file, -1);
  if (!info || info->channels < 1 || info->channels > 8 || info->rate < 1000 || info->rate > 384000) {
    if (error) *error = "unsupported channel count or rate";
    return nullptr;
  }
  decoder->channels_ = info->channels;
  decoder->rate_ = static_cast<int>(info->rate);
  const ogg_int64_t total = ov_pcm_total(&decoder->state_->file, -1);
  decoder->totalFrames_ = total >= 0 ? total : -1;
  return decoder;
}

long VorbisDecoder::Read(float* out, long frames) {
  long written = 0;
  // A hole in the data (a lost page) is reported once and decoding goes on;
  // a run of them means the data is garbage.
  int holes = 0;
  while (written < frames) {
    float** pcm = nullptr;
    int link = 0;
    // Asks for at most 4096 frames per call; the library may return fewer, so the loop keeps
    // asking until frames are written or the stream ends.
    const long n = ov_read_float(&state_->file, &pcm, static_cast<int>(std::min<long>(frames - written, 4096)), &link);
    if (n == OV_HOLE && ++holes < 8) continue;
    // Frames already written are returned so the caller keeps them; -1 only when this call
    // produced nothing.
    if (n < 0) return written > 0 ? written : -1;
    if (n == 0) break;
    const vorbis_info* info = ov_info(&state_->file, link);
    // Each chained link is checked against the format fixed at Open, because out is laid out for
    // channels_ samples per frame.
    if (!info || info->channels != channels_ || info->rate != rate_) return written > 0 ? written : -1;
    float* dst = out + written * channels_;
    if (channels_ == 2) {
      const float* left = pcm[0];
      const float* right = pcm[1];
      for (long i = 0; i < n; ++i) {
        dst[2 * i] = left[i];
        dst[2 * i + 1] = right[i];
      }
    } else if (channels_ == 1) {
      std::memcpy(dst, pcm[0], static_cast<std::size_t>(n) * sizeof(float));
    } else {
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels_; ++c) *dst++ = pcm[c][i];
    }
    written += n;
  }
  return written;
}

bool VorbisDecoder::Seek(std::int64_t frame) {
  if (frame < 0 || (totalFrames_ >= 0 && frame > totalFrames_)) return false;
  return ov_pcm_seek(&state_->file, frame) == 0;
}

std::int64_t VorbisDecoder::Tell() { return ov_pcm_tell(&state_->file); }

}  // namespace serenade::platform
