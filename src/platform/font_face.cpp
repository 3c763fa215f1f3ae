/*
 * Finds, opens and rasterises the message-text font. ResolveFontFile maps a script's face name
 * through the alias table to a fontconfig family, asks fontconfig for a file through Match, falls
 * back to the default family, and remembers the answer per name. FontFace::Open sizes a FreeType
 * face so that its ascent plus descent fills the requested cell. Glyph converts a code-page-932
 * code with Cp932ToUnicode, rasterises it once and keeps the bitmap in a per-face map. The
 * process-wide state (resolved names, the conversion table, fontconfig) is guarded by mutexes; a
 * FontFace's own glyph cache is not.
 */
#include "platform/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

namespace serenade::platform::fonts {
namespace {

// Windows Japanese face names that scripts use, and the host faces that
// stand in for them. Matching is exact on the UTF-8 name.
struct Alias {
  // The name as scripts write it, compared byte for byte.
  const char* name;
  // The fontconfig family that is asked for in its place.
  const char* family;
};
constexpr Alias kAliases[] = {
    {"ＭＳ ゴシック", "IPAGothic"},     {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"MS Gothic", "IPAGothic"},
    {"MS PGothic", "IPAPGothic"},      {"ＭＳ 明朝", "IPAMincho"},        {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"MS Mincho", "IPAMincho"},        {"メイリオ", "IPAPGothic"},        {"Meiryo", "IPAPGothic"},
};
// Used when a name is empty, and tried again when the first match yields no file.
constexpr const char* kDefaultFamily = "IPAGothic";

std::string Match(const char* family) {
  // One lock around every fontconfig call, so two threads never query fontconfig at the same time.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  // When fontconfig cannot start, the result is an empty string, which callers treat as no match.
  if (!FcInit()) return {};
  // Fontconfig keeps its configuration for the process; it is handed back at
  // exit so leak checkers see a clean run.
  static const bool finiAtExit = [] { return std::atexit([] { FcFini(); }) == 0; }();
  (void)finiAtExit;
  FcPattern* pattern = FcPatternCreate();
  // FC_LANG "ja" steers substitution toward a face that covers Japanese when the family itself is
  // not installed.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  // Configuration and default substitution complete the pattern before FcFontMatch picks the
  // closest installed face.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  if (match) {
    FcChar8* path = nullptr;
    // The string belongs to match, so it is copied into file before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) file = reinterpret_cast<char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

std::string ResolveFontFile(std::string_view faceName) {
  // The installed fonts do not change during a run: each name is matched once.
  static std::mutex mutex;
  // std::less<> lets find take the string_view without building a std::string.
  static std::map<std::string, std::string, std::less<>> resolved;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // The lock is released before matching, so a slow fontconfig query does not hold up names
    // already resolved. Two threads may both match one new name; emplace then keeps the first
    // entry.
    if (auto it = resolved.find(faceName); it != resolved.end()) return it->second;
  }
  const char* family = nullptr;
  // The loop always runs to the end, so a name listed twice would take its last alias.
  for (const Alias& a : kAliases)
    if (faceName == a.name) family = a.family;
  // A name without an alias goes to fontconfig as it is.
  std::string name = family ? family : std::string(faceName);
  if (name.empty()) name = kDefaultFamily;
  std::string file = Match(name.c_str());
  // Empty results are cached too, so a name that resolves to nothing is not asked about again.
  if (file.empty() && name != kDefaultFamily) file = Match(kDefaultFamily);
  std::lock_guard<std::mutex> lock(mutex);
  resolved.emplace(std::string(faceName), file);
  return file;
}

char32_t Cp932ToUnicode(std::uint16_t code) {
  // 0xFFFFFFFF marks a code not converted yet.
  static std::array<char32_t, 65536> table = [] {
    std::array<char32_t, 65536> t;
    t.fill(0xFFFFFFFFu);
    return t;
  }();
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  char32_t& slot = table[code];
  if (slot != 0xFFFFFFFFu) return slot;
  // Opened on the first conversion and kept for the process; the mutex also serialises all use of
  // this single converter.
  static iconv_t cd = iconv_open("UTF-32LE", "CP932");
  // Set to 0 before trying, so a code that fails to convert is remembered as having no counterpart
  // and is not retried.
  slot = 0;
  if (cd == reinterpret_cast<iconv_t>(-1)) return slot;
  char in[2];
  std::size_t inLen = 0;
  // Codes below 0x100 are one byte. Others split into a lead byte (high) and a trail byte (low):
  // 0x8160 gives 0x81, 0x60.
  if (code < 0x100) {
    in[0] = static_cast<char>(code);
    inLen = 1;
  } else {
    in[0] = static_cast<char>(code >> 8);
    in[1] = static_cast<char>(code & 0xFF);
    inLen = 2;
  }
  unsigned char out[8] = {};
  char* inPtr = in;
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLen = sizeof(out);
  // Resets the converter's shift state so that an earlier failed conversion cannot affect this
  // one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Accepted only when iconv succeeds and at least four of the eight output bytes were written,
  // which is one UTF-32 code unit.
  if (iconv(cd, &inPtr, &inLen, &outPtr, &outLen) != static_cast<std::size_t>(-1) && outLen <= 4) {
    // The UTF-32LE bytes are assembled least significant first; the top byte is widened to 32 bits
    // before the shift by 24.
    slot = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24);
  }
  return slot;
}

std::unique_ptr<FontFace> FontFace::Open(std::string_view faceName, int cellHeight, int weight, std::string* error) {
  // Every failure goes through here, so error is set whenever nullptr is returned.
  auto fail = [&](const std::string& why) -> std::unique_ptr<FontFace> {
    if (error) *error = why;
    return nullptr;
  };
  if (cellHeight <= 0 || cellHeight > 1024) return fail("cell height out of range");
  const std::string file = ResolveFontFile(faceName);
  if (file.empty()) return fail("no font file found for the face");
  // The object exists before FreeType starts, so each handle is owned as soon as it is made, and
  // an early return releases it in ~FontFace.
  std::unique_ptr<FontFace> font(new FontFace);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return fail("FreeType cannot start");
  font->library_ = library;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), 0, &face)) return fail("cannot open " + file);
  font->face_ = face;
  font->file_ = file;
  font->cellHeight_ = cellHeight;
  // The Unicode charmap makes FT_Get_Char_Index take the code points that Cp932ToUnicode returns.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);

  // The cell is the OS/2 table's Windows ascent + descent when the face has
  // one, else the horizontal header's.
  double unitsAscent = face->ascender, unitsDescent = -face->descender;
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    unitsAscent = os2->usWinAscent;
    unitsDescent = os2->usWinDescent;
  }
  const double units = unitsAscent + unitsDescent;
  if (units <= 0 || face->units_per_EM == 0) return fail("face has no usable metrics");
  // Sizes the em so that the cell, not the em, is cellHeight pixels. E.g. cellHeight 16,
  // units_per_EM 2048 and ascent + descent 2400 give an em of 16 * 2048 / 2400 ≈ 13.65 px.
  const double emPixels = cellHeight * face->units_per_EM / units;
  // FT_F26Dot6 is in 1/64 pixel, and at 72 dpi points equal pixels, so 13.65 px is passed as
  // lround(873.8) = 874.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64)), 72, 72))
    return fail("face cannot be sized");
  // The ascent in pixels at the same scale: an ascent of 1800 units in the example gives 1800 *
  // 13.65 / 2048 = 12.
  font->ascent_ = static_cast<int>(std::lround(unitsAscent * emPixels / face->units_per_EM));
  // Faces whose style is already bold are not emboldened.
  font->embolden_ = weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  return font;
}

FontFace::~FontFace() {
  // The face is released first, then the library that made it.
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

const GlyphBitmap& FontFace::Glyph(std::uint16_t code) {
  // A miss rasterises the glyph once. unordered_map keeps references to its elements valid across
  // rehashing, which is what lets Glyph hand them out; DropCache ends them.
  auto it = cache_.find(code);
  if (it != cache_.end()) return it->second;
  return cache_.emplace(code, Rasterise(code)).first->second;
}

bool FontFace::HasGlyph(std::uint16_t code) const {
  const char32_t uc = Cp932ToUnicode(code);
  // Index 0 is FreeType's missing glyph, so a face lacking the character answers false.
  return uc != 0 && FT_Get_Char_Index(static_cast<FT_Face>(face_), uc) != 0;
}

GlyphBitmap FontFace::Rasterise(std::uint16_t code) const {
  GlyphBitmap g;
  FT_Face face = static_cast<FT_Face>(face_);
  const char32_t uc = Cp932ToUnicode(code);
  // A code with no Unicode counterpart loads glyph 0, the missing-glyph box, just as a character
  // the face lacks does.
  const FT_UInt index = uc ? FT_Get_Char_Index(face, uc) : 0;
  // FT_LOAD_NO_BITMAP skips embedded bitmap strikes, so glyphs are drawn from their outlines. A
  // failed load returns an empty glyph with no advance.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP)) return g;
  FT_GlyphSlot slot = face->glyph;
  if (embolden_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // units_per_EM scaled by y_scale is the em in 1/64 pixel, and a 24th of it is the emboldening
    // strength. E.g. 874 / 24 = 36, a little over half a pixel; the advance grows by the same
    // amount.
    const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&slot->outline, strength);
    slot->advance.x += strength;
  }
  // Rounds the 26.6 advance to the nearest pixel: adding 32 (half of 64) before the shift turns
  // 874 into 906 >> 6 = 14.
  g.cellAdvance = static_cast<int>((slot->advance.x + 32) >> 6);
  // A failed render keeps the advance but gives no box.
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL)) return g;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0) {
    // A blank glyph: its box sits at the end of the cell, so layouts that
    // advance by box + origin still move the pen by the whole cell.
    g.originX = g.cellAdvance;
    return g;
  }
  g.blackBoxWidth = static_cast<int>(bm.width);
  g.blackBoxHeight = static_cast<int>(bm.rows);
  g.originX = slot->bitmap_left;
  g.originY = slot->bitmap_top;
  // Rounds the width up to a multiple of 4: 13 gives 16, and 16 stays 16. The padding bytes stay
  // 0.
  g.pitch = (g.blackBoxWidth + 3) & ~3;
  g.levels.assign(static_cast<std::size_t>(g.pitch) * g.blackBoxHeight, 0);
  // FreeType's grey maximum; a bitmap reporting one grey level or none is treated as 0..255.
  const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (int y = 0; y < g.blackBoxHeight; ++y) {
    // Source rows are stepped by FreeType's own pitch, which can differ from the width.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.blackBoxWidth; ++x) {
      // Rescales to 0..16 with rounding; with a maximum of 255: 255 gives (4080 + 127) / 255 = 16,
      // 128 gives 8, and 8 gives 1.
      g.levels[static_cast<std::size_t>(y) * g.pitch + x] =
          static_cast<std::uint8_t>((row[x] * 16 + grays / 2) / grays);
    }
  }
  return g;
}

// Makes its own library and face on each call and keeps nothing. It gives 0 when FreeType cannot
// start, and also when the face will not open; characters that fail to load are skipped.
std::uint64_t BareRenderForComparison(const std::string& file, int pixelHeight, const std::vector<char32_t>& codes) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) return 0;
  FT_Face face = nullptr;
  std::uint64_t sum = 0;
  if (!FT_New_Face(library, file.c_str(), 0, &face)) {
    // Sized by pixel height directly, unlike Open, which sizes by the cell.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight));
    for (char32_t c : codes) {
      if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP)) continue;
      const FT_Bitmap& bm = face->glyph->bitmap;
      for (unsigned y = 0; y < bm.rows; ++y)
        for (unsigned x = 0; x < bm.width; ++x) sum += bm.buffer[static_cast<std::ptrdiff_t>(y) * bm.pitch + x];
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return sum;
}

}  // namespace serenade::platform::fonts
