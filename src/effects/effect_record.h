#pragma once
// The screen effect's record in a game save ("2DFXFata", count 18): the 18
// value lines the writer makes of an EffectRecord and the reader that takes
// them back. The pair knows only the values' texts (no indentation, no line
// ends), so the save file's own writer and reader put the lines in their
// place and this module needs nothing of the save module.
//
// The lines, in order: "%d" kind (-1 none, 0 rain, 2 fog); "%f" spacing or
// speed; "%d" count; "%d" four colours (ARGB as signed 32-bit); "%f" first
// parameter, second parameter, rain level, five spare values; the picture;
// "%u" the drawing group; "%d" 1 when an effect is active.
#include <string>
#include <string_view>
#include <vector>

#include "effects/effect_layer.h"

namespace serenade::render::effects {

inline constexpr std::string_view kEffectRecordName = "2DFXFata";
// The record's count line, which is also its number of value lines.
inline constexpr int kEffectRecordLines = 18;

// The value lines of the record. The drawing group is the group the effect
// was started in (the layer's draw-order key 10 x group - 1 gives it back
// exactly), so a load puts the effect where it was; a number that is not
// finite is written as 0.
std::vector<std::string> WriteEffectRecord(const EffectRecord& record);

// Reads the value lines back into `record`. False, with `record` untouched
// and the reason in `error` (when given), when there are not exactly 18
// lines or a line is not what the writer makes: a number that is not one
// (or does not fit its type), a kind other than -1, 0 and 2, an active flag
// other than 0 and 1, or a picture name of kMaxEffectPictureName bytes or
// more.
bool ReadEffectRecord(const std::vector<std::string_view>& lines, EffectRecord* record,
                      std::string* error = nullptr);

}  // namespace serenade::render::effects
