// The grouping of problems by kind: a table of the kinds that real documents give by the
// hundred, and for the rest the message less what varies from one problem to the next.
#include "docpack/import/summary.h"

#include <algorithm>
#include <string_view>

namespace {

struct Kind {
  const char* needle;  // a part of the message that tells the kind
  const char* name;    // the kind, as a count's noun: "12 pieces of raw HTML left out"
};

// The first whose needle the message holds names its kind.
constexpr Kind kinds[] = {
    {"is shown in Latin letters as", "runs of other scripts shown in Latin letters"},
    {"no form in code page 437", "characters with no form in code page 437 shown as \"?\""},
    {"a malformed UTF-8 sequence", "malformed UTF-8 sequences shown as \"?\""},
    {"control character", "control characters shown as \"?\""},
    {"would be read as a colour switch", "characters that a text line reads as controls shown as \"?\""},
    {"raw HTML", "pieces of raw HTML left out"},
    {"characters that a document line may hold", "lines too long for a document line, gone on in the next"},
    {"the front matter's", "front matter keys that are no setting, left out"},
    {"the front matter line is not", "front matter lines that are not \"key: value\", left out"},
    {"run-program tag's arguments", "run-program tags with arguments longer than DOS passes"},
    {"run-program tag's program name",
     "run-program tags with program names longer than a swapped run passes"},
};

// What --strict adds to a warning's message.
constexpr std::string_view strict_note = " (an error with --strict)";

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string place_of(const SourceProblem& p) {
  if (p.line <= 0) return {};
  return std::to_string(p.line) + (p.column > 0 ? ":" + std::to_string(p.column) : "");
}

constexpr size_t first_places = 3;

}  // namespace

std::string problem_kind(const std::string& message) {
  std::string m = message;
  if (ends_with(m, strict_note)) m.resize(m.size() - strict_note.size());
  for (const Kind& k : kinds)
    if (m.find(k.needle) != std::string::npos) return k.name;
  // What varies: quoted text, tags and numbers.
  std::string out;
  for (size_t i = 0; i < m.size(); ++i) {
    const char c = m[i];
    const char close = c == '"' ? '"' : c == '<' ? '>' : 0;
    const size_t end = close ? m.find(close, i + 1) : std::string::npos;
    if (end != std::string::npos) {
      out += c;
      out += close;
      i = end;
    } else if (c >= '0' && c <= '9') {
      if (out.empty() || out.back() != '#') out += '#';
    } else if (!(c == ',' && !out.empty() && out.back() == '#' && i + 1 < m.size() && m[i + 1] >= '0' &&
                 m[i + 1] <= '9')) {
      out += c;
    }
  }
  return out;
}

std::vector<std::string> summarize_problems(const std::vector<SourceProblem>& problems,
                                            const std::string& file, const std::string& label,
                                            bool every_one) {
  std::vector<std::string> lines;
  auto single = [&](const SourceProblem& p) {
    SourceProblem shown = p;
    shown.message = label + p.message;
    return format_problem(shown);
  };
  if (every_one) {
    for (const SourceProblem& p : problems) lines.push_back(single(p));
    return lines;
  }
  struct Group {
    std::string kind;
    std::vector<const SourceProblem*> members;
  };
  std::vector<Group> groups;
  for (const SourceProblem& p : problems) {
    // Errors are each told with their place; warnings, and warnings that --strict made errors,
    // by kind.
    const bool grouped = !label.empty() || ends_with(p.message, strict_note);
    const std::string kind = grouped ? problem_kind(p.message) : "\x01" + std::to_string(groups.size());
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.kind == kind; });
    if (it == groups.end()) {
      groups.push_back({kind, {}});
      it = groups.end() - 1;
    }
    it->members.push_back(&p);
  }
  for (const Group& g : groups) {
    const SourceProblem& first = *g.members.front();
    if (g.members.size() == 1) {
      lines.push_back(single(first));
      continue;
    }
    const bool known =
        std::any_of(std::begin(kinds), std::end(kinds), [&](const Kind& k) { return g.kind == k.name; });
    std::string line = file + ": " + std::to_string(g.members.size()) + " ";
    std::string message = first.message;
    const bool strict = ends_with(message, strict_note);
    if (strict) message.resize(message.size() - strict_note.size());
    line += known ? g.kind
                  : (label.empty() ? "problems" : "warnings") + std::string(" like this one: ") + message;
    std::vector<std::string> places;
    for (const SourceProblem* p : g.members) {
      if (places.size() == first_places) break;
      const std::string at = place_of(*p);
      if (!at.empty()) places.push_back(at);
    }
    if (!places.empty()) {
      line += " (first at ";
      for (size_t i = 0; i < places.size(); ++i) line += (i ? ", " : "") + places[i];
      line += ")";
    }
    if (strict) line += " (errors with --strict)";
    lines.push_back(line);
  }
  return lines;
}
