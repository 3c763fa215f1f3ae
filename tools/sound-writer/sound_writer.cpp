/*
 * Turns interleaved float samples into the bytes of a whole sound file, held in memory. EncodeOgg
 * sets up the libvorbis info, comment, DSP, block and Ogg stream states. It writes the three
 * header packets, feeds the audio in chunks and keeps pulling packets and pages until an
 * end-of-stream page appears, then clears every state. EncodeWav16 converts all samples first, so
 * the chunk sizes are known when the 44-byte header is built in front of them.
 */
#include "tools/sound-writer/sound_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdint>

namespace serenade::tools {

std::string EncodeOgg(int channels, int rate, const std::vector<float>& samples, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // A refused channel count, rate or quality returns an empty string before any other state
  // exists, so only vi needs clearing.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // A fixed stream serial number gives the same bytes for the same input.
  ogg_stream_init(&os, 1234);
  std::string out;
  auto writePage = [&](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
    out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) writePage(page);

  // A trailing partial frame is dropped: 5 stereo samples make 2 frames.
  const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
  std::size_t done = 0;
  bool eos = false;
  while (!eos) {
    // Chunks are at most 1024 frames: 2500 frames go in as 1024, 1024 and 452, then a final 0.
    const std::size_t n = std::min<std::size_t>(1024, frames - done);
    if (n == 0) {
      // Writing zero frames tells the encoder the input has ended, so it emits its last blocks and
      // marks the final packet as end of stream.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) {
          writePage(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // If the pages so far did not carry end of stream, the rest is flushed out, and the loop stops
    // either way.
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) {
        writePage(page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace serenade::tools

namespace serenade::tools {

std::string EncodeWav16(int channels, int rate, const std::vector<float>& samples) {
  auto put = [](std::string& s, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string data;
  for (float f : samples) {
    // Values are clamped and scaled by 32767 and truncated toward zero: 0.5 becomes 16383, and -1
    // becomes -32767.
    const float v = std::clamp(f, -1.0f, 1.0f);
    put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(v * 32767.0f)), 2);
  }
  std::string out = "RIFF";
  // RIFF size is everything after this field: "WAVE" (4), the fmt chunk header and body (8 + 16)
  // and the data chunk header (8) make 36, plus the data.
  put(out, static_cast<std::uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  put(out, 16, 4);
  // Format 1 is integer PCM. For mono at 44100 Hz, the byte rate below is 88200 and the block
  // align is 2.
  put(out, 1, 2);
  put(out, static_cast<std::uint32_t>(channels), 2);
  put(out, static_cast<std::uint32_t>(rate), 4);
  put(out, static_cast<std::uint32_t>(rate * channels * 2), 4);
  put(out, static_cast<std::uint32_t>(channels * 2), 2);
  put(out, 16, 2);
  out += "data";
  put(out, static_cast<std::uint32_t>(data.size()), 4);
  return out + data;
}

}  // namespace serenade::tools
