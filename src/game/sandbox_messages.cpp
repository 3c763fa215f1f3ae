// The sandbox scene's messages: the status screen, the learned-skill pages,
// the skill-learning grid and the configuration exchange.
#include "game/sandbox_messages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/trace.h"
#include "script/flag_store.h"
#include "script/settings_script.h"

namespace serenade::game {
namespace {

using script::C_FastVariables;
using script::FlagKind;

// Every bounds check in this file compares against this slot count, so fast indices from 0 to
// kSlots - 1 are the only ones written.
constexpr int kSlots = C_FastVariables::kSlots;

// Shift-JIS texts of the status windows.
constexpr std::string_view kFullWidthSpace = "\x81\x40";  // "　"
// "\n\n消費ＭＰ:" and "なし"
constexpr std::string_view kMpCostLabel = "\n\n\x8F\xC1\x94\xEF\x82\x6C\x82\x6F:";
constexpr std::string_view kNone = "\x82\xC8\x82\xB5";

// Writes to the fast variables that drop what lies outside their 210 slots
// and count it, so the message can say so once.
class FastWriter {
 public:
  // Holds a reference only, so the fast variables must outlive the writer; the drop count starts
  // at 0 for each writer.
  explicit FastWriter(C_FastVariables& fast) : fast_(fast) {}
  void Int(long long index, long long value) {
    // The value goes through a double before ClampToInt, so a long long position such as -1 is
    // stored as -1 and very large values are clamped rather than wrapped.
    if (Fits(index)) fast_.SetInt(static_cast<int>(index), script::ClampToInt(static_cast<double>(value)));
  }
  void Str(long long index, std::string_view text) {
    if (Fits(index)) fast_.SetStr(static_cast<int>(index), text);
  }
  void SubStr(long long index, std::string_view text) {
    if (Fits(index)) fast_.SetSubStr(static_cast<int>(index), text);
  }
  void Double(long long index, double value) {
    if (Fits(index)) fast_.SetDouble(static_cast<int>(index), value);
  }
  // Counts values that are never attempted, such as padding cells that are not built, so Report
  // covers them together with the rejected writes.
  void Dropped(long long count) { dropped_ += count; }
  // One trace line when anything was dropped.
  void Report(const char* message) const {
    if (dropped_ > 0) Trace("%s: %lld values past the %d fast variables dropped", message, dropped_, kSlots);
  }

 private:
  // Each rejected index adds one to the drop count, so a cell whose four writes all miss counts as
  // four.
  bool Fits(long long index) {
    if (index >= 0 && index < kSlots) return true;
    ++dropped_;
    return false;
  }
  C_FastVariables& fast_;
  long long dropped_ = 0;
};

// A member number read from a fast integer: anything but 0 to 10 shows
// member 0.
int MemberFrom(int value) {
  // Out-of-range members fall back to member 0 instead of failing, so every message below always
  // has a list to read.
  return Party::ValidMember(value) ? value : 0;
}

int Truncated(double value) {
  return script::ClampToInt(value);
}

// `value` in full-width digits, padded on the left with full-width spaces
// to `places` digits.
std::string Padded(int value, int places) {
  std::string out;
  // One pad is added for each power of ten above the value, up to places - 1 of them. With places
  // 3, a value of 5 gets two spaces and a value of 42 gets one.
  for (int limit = 10, pad = places - 1; pad > 0; limit *= 10, --pad) {
    if (value < limit) out += kFullWidthSpace;
  }
  return out + FullWidthNumber(value);
}

}  // namespace

std::string FullWidthNumber(long long value) {
  std::string out;
  // The magnitude is negated in unsigned arithmetic, so the most negative long long is handled
  // without signed overflow.
  unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
  if (value < 0) out += "\x81\x7C";  // "－"
  const std::string digits = std::to_string(magnitude);
  for (char c : digits) {
    out += '\x82';  // "０" to "９" are 0x824F to 0x8258
    // Each ASCII digit maps to the same offset from 0x4F. For example, 12 becomes 0x82 0x50 0x82
    // 0x51.
    out += static_cast<char>(0x4F + (c - '0'));
  }
  return out;
}

// Only references are kept, so the party, flags, fast variables and screen must outlive these
// messages.
SandboxMessages::SandboxMessages(Party& party, script::C_FlagStore& flags, script::C_FastVariables& fast,
                                 SandboxScreen& screen)
    : party_(party), flags_(flags), fast_(fast), screen_(screen) {}

void SandboxMessages::HandleQueue(std::deque<std::string>& queue) {
  // Each text is taken off the queue before it runs, so that a message
  // handled at once (ScSendMessageExecute) is not handled again by the
  // frame's own pass over the queue.
  while (!queue.empty()) {
    // The text is moved out before pop_front, because the front reference is invalid after the
    // pop.
    const std::string message = std::move(queue.front());
    queue.pop_front();
    // Only ShowLearnedPage can return false. When it does, the rest of this frame's queue is
    // discarded with it.
    if (!Handle(message)) {
      queue.clear();
      return;
    }
  }
}

bool SandboxMessages::Handle(std::string_view message) {
  if (message == "STATUS_GETPARAM") {
    ShowStatus();
  } else if (message == "STATUS_DISPLEARNEDSKILLNAME") {
    return ShowLearnedPage();
  } else if (message == "STATUS_COPY_LEARNSKILL" || message == "STATUS_RESET_LEARNSKILL") {
    // Copy and reset are the same operation: each replaces any pending purchases with member 0's
    // current list.
    working_ = party_.skillList(0);
  } else if (message == "STATUS_REFLECT_LEARNSKILL") {
    CommitWorkingList();
  } else if (message == "STATUS_GETCHARA_LEARNSKILL") {
    LayOutGrid();
  } else if (message == "STATUS_LEARNSKILL_SELNO") {
    SelectEntry();
  } else if (message == "GET_CONFDATA") {
    OpenConfiguration();
  } else if (message == "END_CONFDATA") {
    // Setting -1 stops UpdateConfigVolumes from reading the slides on later frames.
    configMarker_ = -1;
  } else if (message == "FULL_SCREEN") {
    screen_.SetWindowMode(false);
  } else if (message == "WINDOW_SCREEN") {
    screen_.SetWindowMode(true);
  } else if (message == "EFFECT_ON") {
    screen_.SetSkipEffect(true);
  } else if (message == "EFFECT_OFF") {
    screen_.SetSkipEffect(false);
  }
  return true;
}

std::string SandboxMessages::Description(const SkillRecord& skill) const {
  std::string text(party_.skills().Text(skill.number));
  text += kMpCostLabel;
  // A cost of 0 or less shows the "none" text instead of a number.
  text += skill.mpCost < 1 ? std::string(kNone) : FullWidthNumber(skill.mpCost);
  return text;
}

// --- The status screen ------------------------------------------------------------------

void SandboxMessages::ShowStatus() {
  // This is the same member choice that ShowLearnedPage makes from fast int 0.
  const int member = MemberFrom(fast_.GetInt(0));

  // The level as two digit pictures: units on plain character 0, tens on 1.
  const int level = Truncated(flags_.GetNumber(FlagKind::Event, StatusFlag("level", member)));
  // The tens digit is taken modulo 10, so level 137 shows 3 and 7.
  const int digits[2] = {level % 10, (level / 10) % 10};
  for (int page = 0; page < 2; ++page) {
    const int d = digits[page];
    // Digits 0 to 8 sit in the first row and 9 wraps to column 0 of the second. For d = 7, u = 7 *
    // width and v = kDigitTop; for d = 9, u = 0 and v = kDigitTop + height.
    screen_.SetPlainCharaUV(page, static_cast<float>(d % 9) * kDigitCellWidth,
                            static_cast<float>(d / 9) * kDigitCellHeight + kDigitTop, kDigitCellWidth,
                            kDigitCellHeight);
  }

  // Slot 28 is missing here on purpose: it is filled below with the number of skills listed. Slot
  // 30 gets the learned count.
  static constexpr struct {
    int slot;
    const char* field;
  } kValues[] = {{9, "nowHP"},     {10, "maxHP"},     {11, "nowMP"},     {12, "maxMP"},      {13, "bPower"},
                 {14, "bDefense"}, {15, "bSpeed"},    {16, "bSplit"},    {17, "bQuickness"}, {18, "bEnFire"},
                 {19, "bEnBlood"}, {20, "bEnPoison"}, {21, "bEnFear"},   {22, "bEnSlow"},    {23, "bEnNomove"},
                 {24, "bEnPara"},  {25, "bEnBreak"},  {26, "bEnFreeze"}, {27, "level"},      {29, "nowExp"}};
  // Each value is truncated to an int before it is stored.
  for (const auto& v : kValues)
    fast_.SetInt(v.slot, Truncated(flags_.GetNumber(FlagKind::Event, StatusFlag(v.field, member))));
  // Member 0 always gets 0 in slot 31, and its flag is not read.
  fast_.SetInt(31, member >= 1 ? Truncated(flags_.GetNumber(FlagKind::Event, StatusFlag("Feel", member))) : 0);
  // Abilities, resistances and the level beyond 1000 are shown as 99.
  for (int slot = 13; slot <= 27; ++slot)
    if (fast_.GetInt(slot) > 1000) fast_.SetInt(slot, 99);

  // Slots 9 to 27 go to pages 12 to 30. The four HP and MP values use three places, and the capped
  // values use two.
  for (int slot = 9; slot <= 27; ++slot)
    screen_.SetPlainText(kStatusValuePage + slot - 9, Padded(fast_.GetInt(slot), slot <= 12 ? 3 : 2));

  // The experience left, right-aligned in eight places.
  const int expLeft = fast_.GetInt(29);
  // The digit count sets the padding, so 345 gets five full-width spaces and fills eight places in
  // all.
  const int places = expLeft < 1 ? 1 : static_cast<int>(std::to_string(expLeft).size());
  std::string experience;
  for (int i = places; i < 8; ++i) experience += kFullWidthSpace;
  screen_.SetPlainText(kExperiencePage, experience + FullWidthNumber(expLeft));

  // The learned skills: all counted, the first sixteen listed.
  const SkillList& list = party_.skillList(member);
  // Only the first usable entries are scanned, so learned entries past that count are neither
  // counted nor listed.
  const std::size_t usable = party_.UsableEntries(list);
  std::vector<std::string> descriptions;
  int learned = 0;
  for (std::size_t i = 0; i < usable; ++i) {
    if (!list[i].learned) continue;
    ++learned;
    if (descriptions.size() < kStatusSkillLines) {
      const SkillRecord& skill = *party_.skills().Find(list[i].skill);
      // Names go into fast strings 0 to 15 in step with their descriptions, and the screen line
      // below reads them back from there.
      fast_.SetStr(static_cast<int>(descriptions.size()), skill.name);
      descriptions.push_back(Description(skill));
    }
  }
  fast_.SetInt(30, learned);
  fast_.SetInt(28, static_cast<int>(descriptions.size()));
  // Unused name slots are blanked, so names from an earlier call do not linger on the screen.
  for (int i = static_cast<int>(descriptions.size()); i < kStatusSkillLines; ++i) fast_.SetStr(i, "");
  for (int i = 0; i < kStatusSkillLines; ++i)
    screen_.SetSkillLine(kSkillLinePage + i, fast_.GetStr(i),
                         i < static_cast<int>(descriptions.size()) ? std::string_view(descriptions[i]) : "");
}

bool SandboxMessages::ShowLearnedPage() {
  const int member = MemberFrom(fast_.GetInt(0));
  const int perPage = fast_.GetInt(1);
  // The product is taken in long long, so a large entries-per-page times page count cannot
  // overflow int.
  const long long first = static_cast<long long>(perPage) * fast_.GetInt(2);
  const SkillList& list = party_.skillList(member);
  // The bound is the full list size, not the usable count. A page within the list but past every
  // learned entry still shows empty lines and returns true.
  if (first < 0 || first >= static_cast<long long>(list.size())) return false;

  // Start at the learned entry whose ordinal is `first`, or at position
  // `first` when there are fewer learned entries.
  const std::size_t usable = party_.UsableEntries(list);
  // This fallback position is used when fewer than first + 1 learned entries exist. For example,
  // with 8 per page on page 1, the scan looks for the ninth learned entry.
  std::size_t start = static_cast<std::size_t>(first);
  long long ordinal = 0;
  for (std::size_t i = 0; i < usable; ++i) {
    if (!list[i].learned) continue;
    if (ordinal++ == first) {
      start = i;
      break;
    }
  }
  // Lines past the fast strings could show nothing.
  const int lines = std::clamp(perPage, 0, kSlots);
  std::vector<std::string> descriptions;
  for (std::size_t i = start; i < usable && static_cast<int>(descriptions.size()) < lines; ++i) {
    if (!list[i].learned) continue;
    const SkillRecord& skill = *party_.skills().Find(list[i].skill);
    fast_.SetStr(static_cast<int>(descriptions.size()), skill.name);
    descriptions.push_back(Description(skill));
  }
  const int taken = static_cast<int>(descriptions.size());
  fast_.SetInt(28, taken);
  // Name slots from taken up to lines are cleared, so a short last page leaves no stale names.
  for (int i = taken; i < lines; ++i) fast_.SetStr(i, "");
  for (int i = 0; i < lines; ++i)
    screen_.SetSkillLine(kSkillLinePage + i, fast_.GetStr(i), i < taken ? std::string_view(descriptions[i]) : "");
  return true;
}

// --- The learning screen ----------------------------------------------------------------

void SandboxMessages::CommitWorkingList() {
  // The commit writes only the member 0 list, because the working list is always copied from
  // member 0.
  SkillList& own = *party_.mutableSkillList(0);
  // A working list of a different size, or an empty one, is not copied. The resistances are still
  // recomputed either way.
  if (!working_.empty() && working_.size() == own.size()) {
    for (std::size_t i = 0; i < own.size(); ++i) {
      // The flag is raised only when an entry goes from unlearned to learned. Committing unchanged
      // entries never raises it.
      if (!own[i].learned && working_[i].learned) flags_.SetNumber(FlagKind::Event, "E_LearndSkill", 1);
      own[i] = working_[i];
      // Every index is rewritten, including unchanged ones, so the per-entry flags always mirror
      // the committed list.
      flags_.SetNumber(FlagKind::Event, "E_SKL_Able_Cha0_Learn[" + std::to_string(i) + "]", own[i].learned ? 1 : 0);
    }
  }
  party_.RecomputeResistances();
}

void SandboxMessages::ReturnEntry(long long entry) {
  if (entry < 0 || entry >= static_cast<long long>(working_.size())) return;
  SkillEntry& e = working_[static_cast<std::size_t>(entry)];
  // An entry that is already returned is skipped, so a second return never refunds twice.
  if (!e.learned) return;
  e.learned = false;
  const SkillRecord* skill = party_.skills().Find(e.skill);
  const double bonus = std::trunc(flags_.GetNumber(FlagKind::Temporary, "T_NowStatus_Bonus"));
  // A skill missing from the table refunds 0.
  flags_.SetNumber(FlagKind::Temporary, "T_NowStatus_Bonus", bonus + (skill ? skill->learnCost : 0));
}

void SandboxMessages::SelectEntry() {
  if (working_.empty()) return;
  const long long entry = fast_.GetInt(0);
  // This check happens before the mode is read, so an out-of-range entry is ignored both for
  // learning and for returning.
  if (entry < 0 || entry >= static_cast<long long>(working_.size())) return;
  if (fast_.GetInt(1) != 0) {
    SkillEntry& e = working_[static_cast<std::size_t>(entry)];
    // Learning an entry that is already learned changes nothing and charges nothing.
    if (e.learned) return;
    // The bonus may go below 0 here: the grid marks what cannot be paid.
    e.learned = true;
    const SkillRecord* skill = party_.skills().Find(e.skill);
    const double bonus = std::trunc(flags_.GetNumber(FlagKind::Temporary, "T_NowStatus_Bonus"));
    flags_.SetNumber(FlagKind::Temporary, "T_NowStatus_Bonus", bonus - (skill ? skill->learnCost : 0));
    return;
  }
  ReturnEntry(entry);
  // The extra returns cover the cells below the entry in its column. ReturnEntry's own bounds and
  // learned checks make any that are out of range or unlearned no-ops.
  if (fast_.GetInt(2) > 0) ReturnEntry(entry + 1);
  if (fast_.GetInt(3) > 0) ReturnEntry(entry + 2);
}

void SandboxMessages::LayOutGrid() {
  const int type = fast_.GetInt(1);
  const int columns = fast_.GetInt(2);
  const int page = fast_.GetInt(3);
  const double bonus = std::trunc(flags_.GetNumber(FlagKind::Temporary, "T_NowStatus_Bonus"));
  FastWriter out(fast_);
  // With no columns the grid has no cells. Only the page values are written, so the script still
  // gets a page count of 0.
  if (columns < 1) {
    Trace("learning grid: %d columns per page lay out nothing", columns);
    out.Double(0, 0);
    out.Double(1, page);
    return;
  }

  struct Cell {
    const SkillRecord* skill = nullptr;  // null: an empty cell
    bool working = false;                // learned in the working list
    bool own = false;                    // learned by member 0
    long long position = -1;
  };
  std::vector<Cell> cells;
  const SkillList& own = party_.skillList(0);
  // The grid walks the working list, not member 0's list, so purchases made since the copy show up
  // as learned.
  const std::size_t usable = party_.UsableEntries(working_);
  int currentPage = 0;
  int columnOnPage = -1;  // no column yet
  int columnGroup = 0;
  int columnCells = 0;
  for (std::size_t i = 0; i < usable; ++i) {
    const SkillRecord& skill = *party_.skills().Find(working_[i].skill);
    if (skill.type != type) continue;
    // Consecutive skills of one group form a column of up to three cells.
    if (columnOnPage < 0 || skill.group != columnGroup || columnCells == 3) {
      if (columnOnPage >= 0) {
        // Short columns are padded only on the requested page, because cells are kept only for
        // that page.
        if (currentPage == page) cells.resize(cells.size() + (3 - columnCells));
        if (++columnOnPage == columns) {
          ++currentPage;
          columnOnPage = 0;
        }
      } else {
        columnOnPage = 0;
      }
      columnGroup = skill.group;
      columnCells = 0;
    }
    ++columnCells;
    if (currentPage != page) continue;
    Cell cell;
    // An entry with a negative levelRequired still takes a place in its column but shows as an
    // empty cell.
    if (working_[i].levelRequired >= 0) {
      cell.skill = &skill;
      cell.working = working_[i].learned;
      cell.own = i < own.size() && own[i].learned;
      cell.position = static_cast<long long>(i);
    }
    cells.push_back(cell);
  }
  // The page's cells, padded to three per column. Padding past the fast
  // variables is not made: its four values per cell could not be written.
  const long long wanted = 3LL * columns;
  const long long padTo = std::min<long long>(wanted, kSlots);
  // The last column is never padded inside the loop. This resize pads it along with any missing
  // columns, capped at kSlots cells.
  if (static_cast<long long>(cells.size()) < padTo) cells.resize(static_cast<std::size_t>(padTo));
  if (wanted > static_cast<long long>(cells.size())) out.Dropped(4 * (wanted - static_cast<long long>(cells.size())));

  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    const long long index = static_cast<long long>(i);
    int state;
    if (!cell.skill) {
      state = -1;
    } else if (cell.working) {
      state = cell.own ? 3 : 2;
    } else if (bonus < cell.skill->learnCost) {
      state = 0;
    } else if (i == 0 || !cells[i - 1].skill || cells[i - 1].skill->group != cell.skill->group) {
      state = 1;
    } else {
      // The skill above it in the column must be learned first.
      state = cells[i - 1].working ? 1 : 0;
    }
    // Each cell writes four values. Its string, substring and state share index i, and its
    // position goes at wanted + i; all go through the writer, so out-of-range writes are only
    // counted.
    out.Str(index, cell.skill ? std::string_view(cell.skill->name) : "");
    out.SubStr(index, cell.skill ? party_.skills().Text(cell.skill->number) : "");
    out.Int(wanted + index, cell.position);
    out.Int(index, state);
  }
  // A grid with no column of its type has one page, 0.
  out.Double(0, static_cast<double>(currentPage) - page);
  out.Double(1, page);
  out.Report("learning grid");
}

// --- Configuration ------------------------------------------------------------------------

void SandboxMessages::OpenConfiguration() {
  // The music volume is applied to the player at once. The effect and voice volumes are only
  // handed to the page through fast ints 1 and 2.
  const int music = Truncated(flags_.GetNumber(FlagKind::System, "S_Volume_BGM"));
  fast_.SetInt(0, music);
  screen_.SetMusicVolume(music);
  fast_.SetInt(1, Truncated(flags_.GetNumber(FlagKind::System, "S_3D_Volume_SE")));
  fast_.SetInt(2, Truncated(flags_.GetNumber(FlagKind::System, "S_3D_Volume_VOICE")));
  fast_.SetInt(3, screen_.FullScreenPermitted() ? 1 : 0);
  fast_.SetInt(4, screen_.Windowed() ? 1 : 0);
  // Only the exact string "t" counts as on.
  const bool skipEffect = flags_.GetString(FlagKind::System, "S_IsSkipEffect") == "t";
  fast_.SetInt(5, skipEffect ? 1 : 0);
  screen_.TakeSkipEffect(skipEffect);
  // A marker of 0 lets UpdateConfigVolumes follow the slides until END_CONFDATA.
  configMarker_ = 0;
}

void SandboxMessages::UpdateConfigVolumes() {
  // Fewer than three slides means the page is not laid out yet, so nothing is read.
  if (configMarker_ != 0 || screen_.SlideCount() < 3) return;
  // Knob fractions are floored to whole percents, so 0.456 becomes 45.
  auto percent = [&](int slide) { return std::floor(screen_.SlideFraction(slide) * 100); };
  const double music = percent(0);
  // Each value is written only when it differs from the stored one, so an idle slide causes no
  // writes.
  if (music != screen_.MusicVolume()) {
    screen_.SetMusicVolume(music);
    flags_.SetNumber(FlagKind::System, "S_Volume_BGM", music);
  }
  const double effects = percent(1);
  if (effects != flags_.GetNumber(FlagKind::System, "S_3D_Volume_SE")) {
    for (int character = 0; character < 10; ++character) screen_.SetVoiceVolume(character, effects);
    flags_.SetNumber(FlagKind::System, "S_3D_Volume_SE", effects);
  }
  const double voices = percent(2);
  if (voices != flags_.GetNumber(FlagKind::System, "S_3D_Volume_VOICE")) {
    for (int character = 0; character < 12; ++character) screen_.SetVoiceVolume(character, voices);
    flags_.SetNumber(FlagKind::System, "S_3D_Volume_VOICE", voices);
  }
}

}  // namespace serenade::game
