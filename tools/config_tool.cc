/*
 * Turns the words of a command line into one of four jobs on a small binary configuration record:
 * making, describing, editing or trying it out. RunConfigTool parses the words into an Arguments
 * value, checks that the options fit the command, and hands that value to the command's function.
 * Each command finds its file through ConfigPath, appends its text to the caller's strings and
 * returns an exit code, with failures passing through Fail. Bytes are checked and changed in
 * memory first, and the configuration file is written as the last fallible step. The preview works
 * on a sample node in a temporary directory and runs the door program there.
 */
#include "tools/config_tool.h"

#include <optional>

#include "codec/escape.h"
#include "codepage/ascii.h"
#include "codepage/cp437.h"
#include "kit/door_options.h"
#include "kit/nearest_name.h"
#include "kit/version.h"
#include "platform/files/file_writer.h"
#include "platform/files/files.h"
#include "platform/process/environment.h"
#include "platform/process/programs.h"
#include "settings/config_record.h"
#include "tools/config_show.h"
#include "tools/config_values.h"
#include "tools/sample_node.h"

namespace {

// Far above any configuration; stops a mistyped name from reading a disk image.
constexpr std::size_t kLargestFile = 1 << 20;

// What Parse gathers for the commands. The optional members keep "not given" apart from "given but
// empty": --bbs-path= holds an empty string, which still counts as given in OptionsAllowed and
// still goes through AssignField in Init.
struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  bool force = false;
  std::optional<std::string> bbsPath;
  std::optional<std::string> door;
  std::optional<std::string> charset;
  bool ansi = false;
};

// Spelled without dashes because Parse strips them from the typed word before looking for a near
// name. The list feeds suggestions alone; a new option also needs its own branch in Parse.
constexpr std::string_view kOptionNames[] = {"bbs-path", "force", "ansi",   "door",
                                             "charset",  "help",  "version"};

// One accepted NAME=VALUE. The field is pointed to, not owned, so the entry must outlive the list.
// The value stays as typed because Set assigns it twice, first to a scratch record and then to the
// decoded file.
struct Assignment {
  const ConfigField* field;
  std::string value;
};

// Parses the words after the program's name; empty on success, else why not.
std::string Parse(const std::vector<std::string_view>& words, Arguments& a, bool& help,
                  bool& version) {
  // Turns false at the first "--"; from then on a word with a leading dash is taken as the command
  // or a positional word. A second "--" is therefore an ordinary word.
  bool options = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (options && word == "--") {
      options = false;
    } else if (options && (word == "--help" || word == "-h")) {
      // Help and version are noted, not acted on, so parsing goes on and a bad option later in the
      // line still wins: --help --bogus is a usage error.
      help = true;
    } else if (options && word == "--version") {
      version = true;
    } else if (options && word == "--force") {
      a.force = true;
    } else if (options && word == "--ansi") {
      a.ansi = true;
    } else if (options && (word.starts_with("--bbs-path") || word.starts_with("--door") ||
                           word.starts_with("--charset"))) {
      // The branch tests prefixes, so it also catches longer words such as --doors. The sizes sort
      // them out: --door=x has "=" at index 6 and gives "x", a bare --door takes the next word,
      // and --doors is reported as unknown.
      std::string_view name = word.starts_with("--bbs-path") ? "--bbs-path"
                              : word.starts_with("--door")   ? "--door"
                                                             : "--charset";
      std::string value;
      if (word.size() > name.size() && word[name.size()] == '=') {
        value = std::string(word.substr(name.size() + 1));
      } else if (word.size() == name.size() && i + 1 < words.size()) {
        // The increment consumes the next word whatever it looks like, so --door --ansi makes
        // "--ansi" the door's path and leaves the ansi flag off.
        value = std::string(words[++i]);
      } else if (word.size() == name.size()) {
        return std::string(name) + " needs a value";
      } else {
        return "unknown option " + std::string(word);
      }
      if (name == "--charset") {
        // Any usual spelling of the two, as the door takes them.
        std::optional<platform::Charset> charset = CharsetNamed(value);
        if (!charset || *charset == platform::Charset::kAuto) {
          return "--charset=" + value + ": expected cp437 or utf8";
        }
        // Reduced to one of two fixed spellings, since Preview passes the text straight on to the
        // door in its own --charset option.
        value = *charset == platform::Charset::kUtf8 ? "utf8" : "cp437";
      }
      (name == "--bbs-path" ? a.bbsPath : name == "--door" ? a.door : a.charset) = value;
    } else if (options && word.size() > 1 && word.starts_with('-')) {
      // The part from "=" on and the leading dashes are cut before the search: --forse=1 is
      // compared as "forse". A lone "-" does not reach this branch, because its size is 1, and
      // counts as a plain word.
      std::string_view typed = word.substr(0, word.find('='));
      typed.remove_prefix(typed.starts_with("--") ? 2 : 1);
      return "unknown option " + std::string(word) + DidYouMean(typed, kOptionNames);
    } else if (a.command.empty()) {
      a.command = std::string(word);
    } else {
      a.positional.emplace_back(word);
    }
  }
  return {};
}

// The file a command works on: the name given, or BRINVALE.CFG here, found in
// any letter case as the door finds it.
std::string ConfigPath(const std::optional<std::string>& given) {
  // The exact name is tried before the search in any letter case. With neither found, the name
  // comes back unchanged, so Init can create it and ReadConfigFile can name it in its complaint.
  // Because Init uses the same search, a file here under another letter case is the one it refuses
  // or replaces.
  std::string name = given ? *given : std::string(kConfigFileName);
  // A directory where the file's name goes means the file in it.
  if (given && (given->ends_with('/') || platform::NamesDirectory(*given))) {
    name = *given + (given->ends_with('/') ? "" : "/") + std::string(kConfigFileName);
  }
  if (platform::NameExists(name)) return name;
  if (auto found = platform::FindFile(name)) return *found;
  return name;
}

// One line of complaint. It may quote what was typed or a file's name, whose
// control characters must show as escapes, not act on the terminal.
std::string Complaint(std::string_view message) {
  return "brinvale-config: " + codec::EscapeControls(message) + "\n";
}

// Appends the complaint and hands the code back, so callers can write return Fail(...). A usage
// error also gets the pointer to --help, unless the message mentions --help already.
int Fail(std::string& err, int code, std::string_view message) {
  err += Complaint(message);
  if (code == kToolUsageError && message.find("--help") == std::string_view::npos) {
    err += "Try 'brinvale-config --help'.\n";
  }
  return code;
}

// Leaves bytes untouched on failure. Callers return the code as it comes, since the complaint is
// already in err by then.
int ReadConfigFile(const std::string& path, std::string& bytes, std::string& err) {
  platform::Result<std::string> read = platform::ReadWholeFile(path, kLargestFile);
  if (read) {
    bytes = std::move(*read);
    return kToolOk;
  }
  std::string error = read.Why();
  // Asked only after the read has failed, so that a missing file gets advice on how to make one
  // while other failures keep the reason the read gave.
  if (!platform::NameExists(path)) {
    error = path + " does not exist; 'brinvale-config init' makes one";
  }
  return Fail(err, kToolFileError, error);
}

// Has two results: the name, or nothing when none was typed, and a text in problem when there were
// too many. In the second case the first name is still returned, so a caller must look at problem
// before using it.
std::optional<std::string> OneFile(const Arguments& a, std::string& problem) {
  if (a.positional.size() > 1) {
    problem = a.command + " takes one file name, not " + std::to_string(a.positional.size());
  }
  if (a.positional.empty()) return std::nullopt;
  return a.positional.front();
}

// Returns a complaint about the first option that does not fit, or an empty string. It runs before
// the command's name is checked, so an unknown command given with --force hears about --force
// first.
std::string OptionsAllowed(const Arguments& a) {
  if (a.force && a.command != "init") return "--force belongs to init";
  if (a.bbsPath && a.command != "init") return "--bbs-path belongs to init";
  if (a.door && a.command != "preview") return "--door belongs to preview";
  if (a.charset && a.command != "preview") return "--charset belongs to preview";
  if (a.ansi && a.command != "preview") return "--ansi belongs to preview";
  return {};
}

int Init(const Arguments& a, std::string& out, std::string& err) {
  std::string problem;
  std::optional<std::string> given = OneFile(a, problem);
  if (!problem.empty()) return Fail(err, kToolUsageError, problem);
  ConfigFields config = DefaultConfig();
  if (a.bbsPath) {
    // A bad path ends the command here, before the disk is looked at. The lookup is dereferenced
    // unchecked, so the field table must keep an entry that FindConfigField finds as "BbsPath".
    std::string error = AssignField(config, *FindConfigField("BbsPath"), *a.bbsPath);
    if (!error.empty()) return Fail(err, kToolUsageError, error);
  }
  std::string path = ConfigPath(given);
  if (platform::NameExists(path) && !a.force) {
    return Fail(err, kToolFileError, path + " already exists; --force replaces it");
  }
  // Checked ahead of the write so the message can name the directory to make: for a/b/x.cfg that
  // is a/b. A name without a slash lies in the current directory, and a slash at index 0 means the
  // root, so both skip the check.
  if (std::size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    const std::string directory = path.substr(0, slash);
    if (!platform::NamesDirectory(directory)) {
      return Fail(err, kToolFileError,
                  "cannot write " + path + ": there is no directory " + directory + " (mkdir -p '" +
                      directory + "' makes it)");
    }
  }
  std::string bytes = EncodeConfig(config);
  platform::Result<void> written = platform::WriteFileAtomically(path, bytes, a.force);
  if (!written) return Fail(err, kToolFileError, written.Why());
  out +=
      "Wrote " + codec::EscapeControls(path) + " (" + std::to_string(bytes.size()) + " bytes).\n";
  return kToolOk;
}

int Show(const Arguments& a, std::string& out, std::string& err) {
  std::string problem;
  std::optional<std::string> given = OneFile(a, problem);
  if (!problem.empty()) return Fail(err, kToolUsageError, problem);
  std::string path = ConfigPath(given);
  std::string bytes;
  if (int code = ReadConfigFile(path, bytes, err); code != kToolOk) return code;
  out += DescribeConfig(codec::EscapeControls(path), bytes);
  // A read-only file can still be shown, so this adds a note to the normal output and the exit
  // code stays kToolOk.
  if (!platform::CanOpenForReadWrite(path)) {
    out += "\nNote: " + codec::EscapeControls(path) +
           " is read-only; the door counts such a file as missing and says \"Cannot Find "
           "BRINVALE.CFG\" (chmod u+w " +
           codec::EscapeControls(path) + " gives it the read-write access the door asks for).\n";
  }
  return kToolOk;
}

// Gives a field's value as the text Set prints on both sides of its arrow. Set also compares these
// texts to decide which fields to list, so two values that read alike here count as unchanged
// there.
std::string Describe(const ConfigFields& config, const ConfigField& field) {
  if (field.kind == ConfigFieldKind::kText) {
    return "\"" + codepage::Cp437ToUtf8(ConfigText(config, field)) + "\"";
  }
  std::int32_t number = ConfigNumber(config, field);
  if (field.kind == ConfigFieldKind::kShowHandles) {
    // Printable ASCII is shown as the character itself, so 89 gives Y. Anything else, such as 0 or
    // 200, is given as a number so that no control byte reaches the terminal.
    return number >= 32 && number < 127 ? std::string(1, static_cast<char>(number))
                                        : "byte " + std::to_string(number);
  }
  std::string text = std::to_string(number);
  if (field.kind == ConfigFieldKind::kColour && !ColourName(number).empty()) {
    text += " " + std::string(ColourName(number));
  }
  return text;
}

// How many of the words after words[i] belong to one assignment that the
// shell split at blanks around its "=" (NAME = VALUE, NAME =VALUE, NAME=
// VALUE); 0 when words[i] is no such start.
std::size_t SplitAssignment(const std::vector<std::string>& words, std::size_t i) {
  // A split needs at least one more word, so the last word is never the start of one.
  if (i + 1 >= words.size()) return 0;
  const std::string& word = words[i];
  const std::string& next = words[i + 1];
  const bool bare = word.find('=') == std::string::npos;
  std::size_t taken = 0;
  std::string name = word;
  // NAME = VALUE needs all three words. With the value missing, NAME and = match none of the
  // forms, and Set complains about each of them separately.
  if (bare && next == "=" && i + 2 < words.size()) {
    taken = 2;
  } else if (bare && next.size() > 1 && next.starts_with('=')) {
    taken = 1;
  } else if (word.size() > 1 && word.ends_with('=') && word.find('=') == word.size() - 1 &&
             next.find('=') == std::string::npos) {
    // The word's one "=" must be its last character, and the next word must hold none. So BbsPath=
    // followed by LowestSpeed=2400 is not a split: BbsPath= stays an assignment of an empty value.
    taken = 1;
    name.pop_back();
  }
  // The name must be a known field; otherwise words that merely look like a split get Set's
  // ordinary complaints.
  return taken > 0 && FieldNamed(name) ? taken : 0;
}

// Works in two passes. The first reads every word and collects all complaints without touching the
// file; the second runs when there were none, applying the list to the decoded file and writing
// once. A failure in either pass leaves the file as it was.
int Set(const Arguments& a, std::string& out, std::string& err) {
  std::optional<std::string> given;
  std::size_t first = 0;
  // A first word without "=" names the file, unless it is a field's name and
  // no such file exists: then the value was left out.
  if (!a.positional.empty() && a.positional.front().find('=') == std::string::npos &&
      !(FieldNamed(a.positional.front()) && !platform::NameExists(a.positional.front()))) {
    // For set BbsPath with no file of that name, this is skipped and the word stays in the list,
    // where the loop below answers with the hint BbsPath=VALUE.
    given = a.positional.front();
    first = 1;
  }
  std::vector<Assignment> assignments;
  std::string problems;
  const std::vector<std::string>& words = a.positional;
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string& word = words[i];
    std::size_t equals = word.find('=');
    // The shell splits at blanks, so NAME = VALUE comes as three words.
    if (std::size_t taken = SplitAssignment(words, i); taken > 0) {
      std::string typed = word, joined = word;
      for (std::size_t k = 1; k <= taken; ++k) {
        typed += " " + words[i + k];
        if (words[i + k] != "=") joined += words[i + k];
      }
      // The loop above leaves out the lone "=", which would run name and value together, so the
      // three-word form is built anew: BbsPath = X becomes BbsPath=X.
      if (taken == 2) joined = word + "=" + words[i + 2];
      problems +=
          Complaint(typed + ": write NAME=VALUE as one word, with no blank around =: " + joined);
      // Together with the loop's own increment this passes over every word of the split, so its
      // value is not reported a second time.
      i += taken;
      continue;
    }
    if (equals == 0) {
      problems += Complaint(word + ": the field's name is missing before =");
      continue;
    }
    if (equals == std::string::npos) {
      const ConfigField* field = FieldNamed(word);
      std::string hint = field ? ", here " + std::string(field->name) + "=VALUE" : std::string();
      // An unquoted value with a blank in it goes on in the next word.
      if (const Assignment* last = assignments.empty() ? nullptr : &assignments.back();
          !field && last && last->field->kind == ConfigFieldKind::kText && i > first &&
          words[i - 1].find('=') != std::string::npos) {
        // For HeaderTitle=My Board the stray word is Board, and the hint reads HeaderTitle='My
        // Board'. A third word gets the plain message, because the word before it holds no "=".
        hint = "; a value with a blank in it is quoted as one word, as in " +
               std::string(last->field->name) + "='" + last->value + " " + word + "'";
      }
      problems += Complaint(word + ": expected NAME=VALUE" + hint);
      continue;
    }
    // Cut at the first "=", so later ones belong to the value: HeaderTitle=a=b assigns "a=b".
    std::string name = word.substr(0, equals);
    const ConfigField* field = FieldNamed(name);
    if (!field) {
      std::string_view nearest = NearestFieldName(name);
      problems += Complaint(word + ": no field is named " + name +
                            (nearest.empty()
                                 ? std::string(" (the fields are listed by brinvale-config --help)")
                                 : "; did you mean " + std::string(nearest) + "?"));
      continue;
    }
    bool twice = false;
    // Compares table entries, not typed names, so two spellings that FieldNamed resolves to the
    // same entry count as a repeat. A value refused earlier was never added to the list and does
    // not count.
    for (const Assignment& earlier : assignments) twice = twice || earlier.field == field;
    if (twice) {
      problems += Complaint(word + ": " + std::string(field->name) +
                            " is given twice; give each field once");
      continue;
    }
    // Checked on a scratch record first, so every bad value is told at once
    // before the file is even read.
    ConfigFields scratch = DefaultConfig();
    std::string error = AssignField(scratch, *field, word.substr(equals + 1));
    if (!error.empty()) {
      problems += Complaint(error);
      continue;
    }
    assignments.push_back({field, word.substr(equals + 1)});
  }
  if (!problems.empty()) {
    err += problems + "Nothing was changed.\n";
    return kToolUsageError;
  }
  if (assignments.empty()) return Fail(err, kToolUsageError, "set needs at least one NAME=VALUE");

  std::string path = ConfigPath(given);
  std::string bytes;
  if (int code = ReadConfigFile(path, bytes, err); code != kToolOk) return code;
  const ConfigFields before = DecodeConfig(bytes);
  ConfigFields after = before;
  bool speeds = false;
  for (const Assignment& assignment : assignments) {
    // The result is not looked at, because the first pass already had this same value accepted for
    // this field on the scratch record.
    AssignField(after, *assignment.field, assignment.value);
    speeds = speeds || assignment.field->kind == ConfigFieldKind::kSpeed;
  }
  // Speeds are compared after all assignments, since they depend on each other. With 2400 to 4800
  // in the file, setting LowestSpeed=9600 HighestSpeed=19200 would fail if checked after the first
  // one. A change that names no speed skips this, so a file whose speeds are already out of order
  // can still have its colours set.
  if (std::string error = speeds ? CheckSpeeds(after) : ""; !error.empty()) {
    err += Complaint(error) + "Nothing was changed.\n";
    return kToolUsageError;
  }

  // Starts from the bytes as read, not from a fresh encoding of the record, so fields that were
  // not named and anything past the record's end are carried over unchanged.
  std::string changed = bytes;
  for (const Assignment& assignment : assignments) {
    const ConfigField& field = *assignment.field;
    // A short file grows only when a field must go where it has no bytes;
    // the bytes between stay zero, as the door read them before.
    if (changed.size() < field.offset + field.size) changed.resize(kConfigRecordSize, '\0');
    EncodeConfigField(after, field, changed);
  }
  // The bytes are compared, not the values. Setting a field to what it already holds writes
  // nothing, while a zero given to a field beyond a short file's end still lengthens the file and
  // so counts as a change.
  if (changed == bytes) {
    out += codec::EscapeControls(path) + ": no change.\n";
    return kToolOk;
  }
  platform::Result<void> written = platform::WriteFileAtomically(path, changed, true);
  if (!written) return Fail(err, kToolFileError, written.Why() + "; " + path + " is unchanged");
  for (const ConfigField& field : kConfigFields) {
    std::string old = Describe(before, field), now = Describe(after, field);
    // Every field is compared, not just the named ones. When a short file grew but its values read
    // the same, no line appears here and the message about the new length is the one sign of the
    // change.
    if (old != now) out += std::string(field.name) + ": " + old + " -> " + now + "\n";
  }
  // Looks at the whole new record, so the warning comes after any successful write, even one that
  // set no speed. The exit code stays kToolOk.
  if (std::string hidden = HiddenSpeedWarning(after); !hidden.empty()) {
    err += "brinvale-config: warning: " + hidden + ".\n";
  }
  if (changed.size() != bytes.size()) {
    out += codec::EscapeControls(path) + " extended from " + std::to_string(bytes.size()) + " to " +
           std::to_string(changed.size()) + " bytes.\n";
  }
  return kToolOk;
}

// The terminal's character set as the locale names it, the way programs that
// print text decide it: the first of LC_ALL, LC_CTYPE and LANG that is set.
std::string LocaleCharset() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    std::optional<std::string> value = platform::EnvironmentValue(variable);
    // An empty variable counts as unset and the next is tried. The first one with text decides
    // alone: LC_ALL=C gives cp437 even when LANG names UTF-8.
    if (!value || value->empty()) continue;
    const std::string lower = codepage::AsciiLower(*value);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos
               ? "utf8"
               : "cp437";
  }
  return "cp437";
}

// Reads the file, finds the door, builds a sample node in a temporary directory, runs the door on
// it and judges the result by exit code and notes. It takes no out string: the door writes the
// screens itself, and what this adds goes to err.
int Preview(const Arguments& a, std::string& err) {
  std::string problem;
  std::optional<std::string> given = OneFile(a, problem);
  if (!problem.empty()) return Fail(err, kToolUsageError, problem);
  std::string path = ConfigPath(given);
  std::string bytes;
  if (int code = ReadConfigFile(path, bytes, err); code != kToolOk) return code;
  // Said before the door starts, and only a warning: the preview still runs and its exit code is
  // unaffected.
  if (std::string hidden = HiddenSpeedWarning(DecodeConfig(bytes)); !hidden.empty()) {
    err += "brinvale-config: warning: " + hidden + ".\n";
  }

  std::optional<std::string> door = a.door;
  // A door named with --door is used as given, without a search; if it cannot be started, the
  // failure comes from RunProgram below.
  if (!door) door = platform::FindCompanionProgram("brinvale");
  if (!door) {
    return Fail(err, kToolFileError,
                "cannot find the door program brinvale beside brinvale-config or on the PATH; "
                "name it with --door=PATH");
  }
  // From here on each way out must remove this directory first; the early return for exhausted
  // input does so itself.
  platform::Result<std::string> directory = platform::MakeTemporaryDirectory();
  if (!directory) return Fail(err, kToolFileError, directory.Why());
  // On a terminal the door shows the sysop's screen, status bar and all, for a
  // session at the BBS machine; anywhere else it plays a caller on line and
  // its ANSI goes to standard output.
  std::optional<std::string> terminal = platform::EnvironmentValue("TERM");
  // The sysop's screen needs all of these at once. A single miss, such as --ansi, a redirected
  // stream or TERM=dumb, gives the caller's view.
  bool sysopScreen = !a.ansi && platform::StandardStreamsAreTerminals() && terminal &&
                     !terminal->empty() && *terminal != "dumb";
  // A caller's view waits for a key at each prompt; at the end of its input
  // the door would take the caller for gone and show nothing.
  if (!sysopScreen && platform::StandardInputAtEnd()) {
    platform::RemoveTree(*directory);
    return Fail(err, kToolUsageError,
                "preview needs a terminal, or keys on standard input for the door's prompts, "
                "and standard input is at its end (the door would take the caller for gone): "
                "run it in a terminal, where --ansi shows the caller's view");
  }
  std::string error = WriteSampleNode(*directory, bytes, sysopScreen);
  // The starting value is never reported: code keeps it only when error is set, and error is
  // checked first.
  int code = -1;
  // The door's notes, kept beside the sample node, tell whether it drew to
  // its end: a caller gone at a prompt ends it with 0 too.
  const std::string notes = *directory + "/notes.log";
  std::string noted;
  if (error.empty()) {
    std::vector<std::string> arguments = {"--charset=" + a.charset.value_or(LocaleCharset()),
                                          "--log=" + notes, std::string(kSampleDropPath)};
    platform::Result<int> ran = platform::RunProgram(*door, arguments, *directory);
    if (ran) {
      code = *ran;
      // Without a notes file, or when it cannot be read, noted stays empty and the exit code alone
      // decides.
      if (platform::NameExists(notes)) {
        if (platform::Result<std::string> read = platform::ReadWholeFile(notes, kLargestFile)) {
          noted = std::move(*read);
        }
      }
    } else {
      error = ran.Why();
    }
  }
  // Placed after the notes are read into memory and before the checks below, so the tree is
  // removed whichever way the run ended.
  platform::RemoveTree(*directory);
  if (!error.empty()) return Fail(err, kToolFileError, error);
  if (code != 0) {
    return Fail(err, kToolFileError, "the door ended with exit code " + std::to_string(code));
  }
  // Reached only when the exit code was 0, the case where a caller lost at a prompt would
  // otherwise pass for a finished preview. The search depends on the exact wording of the door's
  // notes.
  if (noted.find(": lost carrier after ") != std::string::npos) {
    return Fail(err, kToolUsageError,
                "the door took the caller for gone: standard input ended before a key for each "
                "of the door's prompts (two Enters answer both screens, as in printf '\\r\\r' | "
                "brinvale-config preview)");
  }
  return kToolOk;
}

}  // namespace

// The field and colour lists are built from the tables, so a new entry shows up by itself. The
// prose on ranges and limits is fixed text and must be kept in step by hand.
std::string ConfigToolUsage() {
  std::string fields, line;
  for (const ConfigField& field : kConfigFields) {
    // The last field is recognised by its address and gets no comma. This works because the loop
    // variable is a reference into the table; a copy would never match.
    std::string item = std::string(field.name) + (&field == &kConfigFields.back() ? "" : ",");
    // The 1 is the blank between items, and the comma is already part of item. A line of 70
    // characters takes an item of 5 (70 + 1 + 5 = 76) but not one of 6; with the two-blank indent,
    // a full line is 78 wide.
    if (!line.empty() && line.size() + 1 + item.size() > 76) {
      fields += line + "\n  ";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + item;
  }
  fields += line;
  std::string colours;
  for (std::size_t i = 0; i < kColourNames.size(); ++i) {
    // Puts six colours on a line: the first starts a line without a comma, and 6 and 12 each end
    // the line before them with one.
    colours += (i == 0       ? "\n  "
                : i % 6 == 0 ? ",\n  "
                             : ", ") +
               std::to_string(i) + " " + std::string(kColourNames[i]);
  }
  return "Usage: brinvale-config init [FILE] [--bbs-path=PATH] [--force]\n"
         "       brinvale-config show [FILE]\n"
         "       brinvale-config set [FILE] NAME=VALUE...\n"
         "       brinvale-config preview [FILE] [--ansi] [--door=PATH] [--charset=cp437|utf8]\n"
         "Makes, shows and changes Brinvale's configuration. FILE is BRINVALE.CFG in the\n"
         "current directory (in any letter case) unless named; a directory means the\n"
         "BRINVALE.CFG in it.\n"
         "\n"
         "  init     write a new file with a readable colour scheme, callers listed by\n"
         "           name, speeds 2400 to 38400 and the BBS path .\\ (or --bbs-path);\n"
         "           an existing file is replaced only with --force\n"
         "  show     print every field, and what the door makes of a short or long file\n"
         "  set      change fields by name; every other byte of the file stays as it was\n"
         "  preview  run the door's two screens on a sample log: on a terminal the\n"
         "           sysop's screen, elsewhere (or with --ansi) the caller's ANSI on\n"
         "           standard output, in the locale's character set (or --charset);\n"
         "           the door is found beside this program or on the PATH (or --door)\n"
         "\n"
         "Fields (names in any letter case, Color for Colour):\n  " +
         fields +
         "\n"
         "Colours are 0 to 15 or their names:" +
         colours +
         "\n"
         "ShowHandles is Y (handles) or N (names); speeds are 0 to 65535 and LowestSpeed\n"
         "may not be above HighestSpeed; more than 14 speeds in the range put the 16th\n"
         "item under \"New Users:\", which set, show and preview warn of. HeaderTitle holds at "
         "most 19 bytes, colour codes\n"
         "(a backtick and 0-9 ^ ! @ # $ %) included; BbsPath at most 15, ending in a\n"
         "backslash or a slash. Each NAME=VALUE is one word: no blanks around =.\n"
         "\n"
         "Exit status: 0 done, 1 wrong arguments or values (nothing is changed), or a\n"
         "preview with no terminal and nothing on standard input, or whose keys there\n"
         "ran out before the door's last prompt, 2 a file could not be read or written\n"
         "(the old file is kept).\n";
}

// The order of the checks decides which message wins: a parse error, then help, version, a missing
// command, a misplaced option, and last an unknown command. Text is appended to out and err, so
// whatever the caller already had in them stays.
int RunConfigTool(const std::vector<std::string_view>& arguments, std::string& out,
                  std::string& err) {
  Arguments a;
  bool help = false, version = false;
  std::string problem = Parse(arguments, a, help, version);
  if (!problem.empty()) return Fail(err, kToolUsageError, problem);
  if (help) {
    out += ConfigToolUsage();
    return kToolOk;
  }
  if (version) {
    out += "brinvale-config ";
    out += kKitVersion;
    out += '\n';
    return kToolOk;
  }
  if (a.command.empty())
    return Fail(err, kToolUsageError, "which command: init, show, set or preview?");
  if (std::string wrong = OptionsAllowed(a); !wrong.empty()) {
    return Fail(err, kToolUsageError, wrong);
  }
  if (a.command == "init") return Init(a, out, err);
  if (a.command == "show") return Show(a, out, err);
  if (a.command == "set") return Set(a, out, err);
  if (a.command == "preview") return Preview(a, err);
  // Used for the suggestion alone. A new command needs a line in the dispatch above as well as an
  // entry here, and OptionsAllowed must know any option it takes.
  constexpr std::string_view kCommands[] = {"init", "show", "set", "preview"};
  std::string_view nearest = NearestName(a.command, kCommands);
  return Fail(
      err, kToolUsageError,
      "unknown command " + a.command +
          (nearest.empty() ? std::string() : "; did you mean " + std::string(nearest) + "?"));
}
