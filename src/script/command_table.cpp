/*
 * Turns one command line into tokens, reads typed attributes from those tokens, and keeps the
 * name-to-handler map that commands are looked up in. SplitCommandLine produces the token list.
 * CommandArgs holds a reference to that list plus a ValueContext, so the tokens must outlive it.
 * Each typed reader goes through Find, then ParseAttribute, then a free parser such as
 * ParseIntValue. CommandTable keeps handlers and attribute declarations in two maps keyed by the
 * same name, and a declaration can only be added together with its handler.
 */
#include "script/command_table.h"

#include <climits>
#include <cstdlib>

#include "base/trace.h"
#include "script/flag_store.h"
#include "script/text_search.h"
#include "script/value_eval.h"

namespace serenade::script {

namespace {

// Shorthand for the not-found result that every FindText result is compared against.
constexpr std::size_t npos = std::string_view::npos;

// Step 3 of the split: for each quoted value, only its first space is
// protected (as "@@@"); a value with two spaces is cut at the second.
void ProtectQuotedSpaces(std::string& line, char quote) {
  // A one-character C string, so the quote can be passed to FindText like any other search text.
  const char quoteText[2] = {quote, '\0'};
  // The search starts after the line's first character (its full byte length from
  // sjis::CharLength), so a quote in that first position never opens a value.
  std::size_t open = FindText(line, quoteText, line.empty() ? 0 : sjis::CharLength(line, 0));
  while (open != npos) {
    // With no closing quote, the rest of the line is left as it is.
    std::size_t close = FindText(line, quoteText, open + 1);
    if (close == npos) return;
    const std::size_t space = FindText(line, " ", open + 1);
    // Only the first space after the opening quote counts. For example, name="a b c" becomes
    // name="a@@@b c", which step 5 later cuts after the b.
    if (space != npos && space < close) {
      line.replace(space, 1, "@@@");
      // The one-byte space became three bytes, so the closing quote moved two places to the right.
      close += 2;
    }
    // The next opening quote is searched after this value's closing quote, so a closing quote is
    // never reused as an opening one.
    open = FindText(line, quoteText, close + 1);
  }
}

}  // namespace

CommandTokens SplitCommandLine(std::string_view source) {
  // 1. "@[" goes, every "]" becomes a space (one pass does both: removing
  // "@[" cannot create or hide a "]").
  std::string line;
  line.reserve(source.size() + 8);
  const std::size_t size = source.size();
  for (std::size_t pos = 0; pos < size;) {
    const char c = source[pos];
    // A two-byte Shift JIS character is copied whole, so its second byte is never tested as '@',
    // '[' or ']'. A lead byte in the last position has no partner and is handled as a single byte.
    if (sjis::IsLeadByte(static_cast<unsigned char>(c)) && pos + 1 < size) {
      line.append(source, pos, 2);
      pos += 2;
    } else if (c == '@' && pos + 1 < size && source[pos + 1] == '[') {
      // Both bytes of "@[" are skipped; a lone "@" or "[" is kept.
      pos += 2;
    } else {
      line.push_back(c == ']' ? ' ' : c);
      ++pos;
    }
  }

  // 2. A braced list loses its inner spaces, so it stays one token.
  if (const std::size_t open = FindText(line, "{"); open != npos) {
    // Only the first "{" and the first "}" after it are handled. A later brace pair keeps its
    // spaces, and an unclosed "{" leaves the line unchanged.
    const std::size_t close = FindText(line, "}", open + 1);
    if (close != npos) {
      // The bytes are compacted in place, with out trailing in by the spaces seen so far. For
      // example, "{1, 2}" writes "1,2" over positions 1 to 3, and the erase removes the one stale
      // byte before "}", giving "{1,2}".
      std::size_t out = open + 1;
      for (std::size_t in = open + 1; in < close; ++in)
        if (line[in] != ' ') line[out++] = line[in];
      line.erase(out, close - out);
    }
  }

  // 3. and 4.
  ProtectQuotedSpaces(line, '"');
  // Single-quoted values get the same protection, but their quote characters are never removed and
  // stay in the value.
  ProtectQuotedSpaces(line, '\'');
  // Doubled spaces and spaces around "=" are folded, so name = value becomes the single token
  // name=value.
  ReplaceText(line, "  ", " ");
  ReplaceText(line, " =", "=");
  ReplaceText(line, "= ", "=");
  // Double quotes are removed only after the protection step, which needs them to find each value.
  ReplaceText(line, "\"", "");

  // 5. Every space ends a token.
  CommandTokens tokens;
  std::size_t start = 0;
  // Text after the last space is not a token, so turning the closing "]" into a space is what ends
  // the last attribute. For example, "@[Wait time=10]" becomes "Wait time=10 " and gives "Wait"
  // and "time=10".
  for (std::size_t space = line.find(' '); space != npos; space = line.find(' ', start)) {
    std::string token = line.substr(start, space - start);
    // The protected space comes back here; any "@@@" already written in the script also becomes a
    // space.
    ReplaceText(token, "@@@", " ");
    tokens.push_back(std::move(token));
    start = space + 1;
  }
  return tokens;
}

Attribute ParseAttribute(std::string_view token, char separator, bool raw, const ValueContext& context) {
  const char separatorText[2] = {separator, '\0'};
  // The token splits at the first separator, so "exp=a=b" gives the name "exp" and the value
  // "a=b".
  const std::size_t at = FindText(token, separatorText);
  // A token without the separator is returned unevaluated, with an empty value.
  if (at == npos) return {std::string(token), {}};
  Attribute out{std::string(token.substr(0, at)), {}};
  const std::string_view value = token.substr(at + 1);
  out.value = raw ? std::string(value) : EvaluateValue(value, context);
  return out;
}

// Each set is a subset of the one before: kLowerAndUpper drops "True" and "False", and kLowerOnly
// accepts lower case only.
std::optional<bool> ParseTruth(std::string_view value, TruthWords words) {
  switch (words) {
    case TruthWords::kAllCases:
      if (value == "true" || value == "TRUE" || value == "True") return true;
      if (value == "false" || value == "FALSE" || value == "False") return false;
      return std::nullopt;
    case TruthWords::kLowerAndUpper:
      if (value == "true" || value == "TRUE") return true;
      if (value == "false" || value == "FALSE") return false;
      return std::nullopt;
    case TruthWords::kLowerOnly:
      if (value == "true") return true;
      if (value == "false") return false;
      return std::nullopt;
  }
  // Reached only for a TruthWords value outside the three listed.
  return std::nullopt;
}

int ParseIntValue(std::string_view text) {
  // strtoll needs a terminated string, which a string_view does not guarantee.
  const std::string copy(text);
  // Reads leading decimal digits with an optional sign, so "12px" gives 12 and "px" gives 0.
  // Larger values are clamped, so "3000000000" gives INT_MAX.
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

std::uint32_t ParseColorValue(std::string_view text) {
  const std::string copy(text);
  // Reads in base 16: "FF000000" gives 0xFF000000, and a value wider than 32 bits, such as
  // "1FFFFFFFF", gives 0xFFFFFFFF.
  const unsigned long long value = std::strtoull(copy.c_str(), nullptr, 16);
  return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// --- CommandArgs -----------------------------------------------------------

const std::string* CommandArgs::Find(std::string_view attribute) const {
  // Walks from the last token down to index 1, so token 0 (the command name) is never matched and
  // the last repeat wins. In "Wait time=1 time=2", time finds "time=2".
  for (std::size_t i = tokens_.size(); i > 1; --i) {
    const std::string& token = tokens_[i - 1];
    const std::size_t at = FindText(token, "=");
    // A token without "=" matches by its whole text, so a bare attribute counts as present. The
    // whole token is returned, not just its value.
    const std::string_view name = std::string_view(token).substr(0, at == npos ? token.size() : at);
    if (name == attribute) return &token;
  }
  return nullptr;
}

bool CommandArgs::Has(std::string_view attribute) const { return Find(attribute) != nullptr; }

std::optional<std::string> CommandArgs::Get(std::string_view attribute) const {
  const std::string* token = Find(attribute);
  if (!token) return std::nullopt;
  // A bare token gives an empty value here, not nullopt. For "Wait time", Int("time", 5) reads ""
  // and returns 0, and String returns "", not the fallbacks.
  return ParseAttribute(*token, '=', false, context_).value;
}

std::optional<std::string> CommandArgs::GetRaw(std::string_view attribute) const {
  const std::string* token = Find(attribute);
  if (!token) return std::nullopt;
  // Uses the same look-up, but the value text is returned as written, without EvaluateValue.
  return ParseAttribute(*token, '=', true, context_).value;
}

std::string CommandArgs::String(std::string_view attribute, std::string_view fallback) const {
  if (auto value = Get(attribute)) return std::move(*value);
  return std::string(fallback);
}

int CommandArgs::Int(std::string_view attribute, int fallback) const {
  const auto value = Get(attribute);
  return value ? ParseIntValue(*value) : fallback;
}

double CommandArgs::Number(std::string_view attribute, double fallback) const {
  const auto value = Get(attribute);
  return value ? ParseFlagNumber(*value) : fallback;
}

bool CommandArgs::Bool(std::string_view attribute, bool fallback, TruthWords words) const {
  const auto value = Get(attribute);
  if (!value) return fallback;
  // A value that is not a truth word of the chosen set gives the fallback, just as an absent
  // attribute does.
  return ParseTruth(*value, words).value_or(fallback);
}

std::uint32_t CommandArgs::Color(std::string_view attribute, std::uint32_t fallback) const {
  const auto value = Get(attribute);
  return value ? ParseColorValue(*value) : fallback;
}

bool CommandArgs::WriteResult(std::string_view attribute, double value) const {
  const auto name = Get(attribute);
  // The flag name is the attribute's evaluated value. A name of one byte or less, or a missing
  // flag store, writes nothing; otherwise SetFlagByPrefix decides and its result is returned.
  if (!name || name->size() <= 1 || !context_.flags) return false;
  return context_.flags->SetFlagByPrefix(*name, value);
}

bool CommandArgs::WriteResult(std::string_view attribute, std::string_view value) const {
  const auto name = Get(attribute);
  if (!name || name->size() <= 1 || !context_.flags) return false;
  return context_.flags->SetFlagByPrefix(*name, value);
}

// --- CommandTable ----------------------------------------------------------

void CommandTable::Add(std::string_view name, CommandHandler handler) {
  // try_emplace keeps the first handler. A repeated name is traced and then aborts the process
  // instead of replacing it.
  const auto [it, added] = handlers_.try_emplace(std::string(name), std::move(handler));
  if (!added) {
    Trace("command table: the command %s is registered twice", LogText(name).c_str());
    std::abort();
  }
}

void CommandTable::Add(std::string_view name, CommandHandler handler, CommandAttributes attributes) {
  // The handler goes in first, so a repeated name aborts before its attributes are stored.
  Add(name, std::move(handler));
  attributes_.insert_or_assign(std::string(name), std::move(attributes));
}

const CommandAttributes* CommandTable::Attributes(std::string_view name) const {
  // std::less<> lets a string_view key be looked up without building a std::string.
  const auto it = attributes_.find(name);
  return it == attributes_.end() ? nullptr : &it->second;
}

const AttributeSpec* CommandAttributes::Find(std::string_view name) const {
  // Scans the specs in declaration order; the first spec with the name wins.
  for (const AttributeSpec& spec : attributes)
    if (spec.name == name) return &spec;
  return nullptr;
}

const CommandHandler* CommandTable::Find(std::string_view name) const {
  const auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::Names() const {
  std::vector<std::string> names;
  names.reserve(handlers_.size());
  // The map keeps names in byte-wise ascending order, so the list comes out sorted.
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return names;
}

}  // namespace serenade::script
