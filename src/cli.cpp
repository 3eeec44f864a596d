#include "cli.hpp"

#include <algorithm>
#include <new>
#include <string>

#include "build_config.hpp"
#include "command_table.hpp"
#include "doctor.hpp"
#include "exit_status.hpp"
#include "text.hpp"

namespace veycall {

namespace {

// The help text around its command lines, which come from the tables: descriptions start in
// column 25 for the options and package-manager commands, in column 24 for the upgrade commands.
constexpr std::string_view kHelpHead =
    "Usage: veycall [OPTION] <cmd> [argument]\n"
    "OPTION:\n"
    "-a address              set the IP address to connect with server\n"
    "-p port                 set the port to connect with server, for veyipk is 9999, for upgrade is 8899\n"
    "-u                      set command target to upgrade, default is veyipk\n"
    "-h                      show this message\n"
    "cmd for veyipk:\n";
constexpr std::size_t kPackageColumn = 24;
constexpr std::string_view kPackageExamples =
    "e.g. \n"
    "veycall update\n"
    "veycall install plugin-qos\n"
    "veycall installurl /tmp/plugin-qos_1.0.0_tarvoarm64.ipk\n"
    "cmd for upgrade:\n";
constexpr std::size_t kUpgradeColumn = 23;
constexpr std::string_view kUpgradeExamples =
    "e.g.\n"
    "veycall -u probe_server\n"
    "veycall -u install kernel\n"
    "veycall -u install_local https://example.com/testa.ipk\n"
    "veycall -u set_time '{\"hour\":12,\"minute\":12}'\n"
    "veycall -u trigger_timer\n";

// A table's lines of the help text: the usage, then the description from column; a usage too wide
// for that has its description on a line of its own.
void appendCommandLines(std::string& text, std::span<const Command> table, std::size_t column) {
    for (const Command& command : table) {
        std::size_t width = 2 + command.usage.size();
        text.append("  ").append(command.usage);
        if (width >= column) {
            text.push_back('\n');
            width = 0;
        }
        text.append(column - width, ' ').append(command.help).push_back('\n');
    }
}

std::string helpText() {
    std::string text(kHelpHead);
    appendCommandLines(text, kPackageCommands, kPackageColumn);
    text += kPackageExamples;
    appendCommandLines(text, kUpgradeCommands, kUpgradeColumn);
    return text += kUpgradeExamples;
}

// With -v, why a command word led to the help text.
std::string unknownWordNote(std::string_view word, Target target) {
    if (std::string text = longOptionNote(word); !text.empty()) return text;
    const bool upgrade = target == Target::upgrade;
    std::string text = inQuotes(word);
    // Looks the word up in the other target's table: "veycall -u list" fails among the upgrade
    // commands, is found among the package commands, and the note says to drop -u.
    if (findCommand(commandsFor(upgrade ? Target::veyipk : Target::upgrade), word) != nullptr) {
        text += upgrade ? " is a package-manager command; it takes no -u" : " is an upgrade command; it needs -u";
    } else {
        text += upgrade ? " is not an upgrade command" : " is not a package-manager command";
    }
    return text;
}

// With -v, the first option among words that stand after the command word and its argument,
// where the parser no longer looks for options.
void noteIgnoredOption(std::span<const std::string_view> words, std::vector<std::string>& notes) {
    const auto found = std::find_if(words.begin(), words.end(), isOption);
    if (found != words.end())
        notes.push_back(inQuotes(*found) + " after the command word is ignored: options go before it");
}

// Finds what the words after the options ask for: the set-up check, or a command of the target
// with its argument.
void chooseCommand(const ParsedOptions& options, const Settings& into, Dispatch& what) {
    const std::span<const std::string_view> rest = options.rest;
    if (into.json && into.raw && !into.doctor) {
        what.message = kArgumentFormatError;
        return what.notes.push_back("--json and --raw do not go together: --json writes the body into its document");
    }
    if (into.doctor) {
        // Both services unless one was chosen, with -u or -p.
        what.what = Dispatch::What::doctor;
        what.status = 0;
        what.bothServices = into.target == Target::veyipk && !options.portGiven;
        if (rest.size() >= 2) what.notes.push_back(inQuotes(rest[1]) + " is ignored with --doctor");
        noteIgnoredOption(rest.subspan(std::min<std::size_t>(2, rest.size())), what.notes);
        return;
    }
    what.what = Dispatch::What::help;
    if (rest.size() < 2) return what.notes.push_back("no command word was given");
    const Command* command = findCommand(commandsFor(into.target), rest[1]);
    // An unknown word did nothing that was asked for.
    if (command == nullptr) return what.notes.push_back(unknownWordNote(rest[1], into.target));
    const std::string word(command->word);
    what.what = Dispatch::What::message;
    if (command->takesArgument() && !checkMustArg(3, rest.size())) {
        what.message = kArgumentFormatError;
        return what.notes.push_back(word + " needs an argument: " + std::string(command->argument));
    }
    what.what = Dispatch::What::command;
    what.status = 0;
    what.command = command;
    if (command->takesArgument()) {
        what.argument = rest[2];
        if (isOption(rest[2])) {
            what.notes.push_back("the argument " + inQuotes(rest[2]) + " of " + word +
                                 " looks like an option; options go before the command word");
        }
    }
    noteIgnoredOption(rest.subspan(command->takesArgument() ? 3 : 2), what.notes);
}

void noteAll(Output& output, const std::vector<std::string>& notes) {
    for (const std::string& text : notes) output.note(text);
}

// The run's output form, chosen from its options.
Form formOf(const Settings& settings) {
    // The set-up check is tested first, so --raw has no effect on its form.
    if (settings.doctor) return settings.json ? Form::setUpDocument : Form::setUpLines;
    if (settings.json) return Form::commandDocument;
    return settings.raw ? Form::raw : Form::indented;
}

// Writes the help text: asked for (status 0), it is the output, and a failed write makes status 1;
// after a refusal, it is a message. Returns the exit status.
int help(int status, Output& output) {
    if (status != 0) {
        output.print(helpText());
    } else if (!output.result(helpText(), {})) {
        status = kNotTaken;
    }
    return status;
}

// Runs the command that was dispatched, at the service and address that the settings say.
int command(const Dispatch& what, const Settings& settings, const Asking& asking) {
    const Command& row = *what.command;
    const Call call{row,
                    row.takesArgument() ? std::optional(what.argument) : std::nullopt,
                    serviceOf(settings.target),
                    {settings.serverAddr, settings.serverPort},
                    asking};
    return row.handler(call);
}

// Checks both services at their default ports, or the one that the settings point at.
int checkSetUp(const Dispatch& what, const Settings& settings, const Asking& asking) {
    if (what.bothServices) {
        const Looked both[] = {{kVeyipk, kVeyipk.defaultPort}, {kUpgrade, kUpgrade.defaultPort}};
        return doctor(settings.serverAddr, both, asking);
    }
    const Looked one[] = {{serviceOf(settings.target), settings.serverPort}};
    return doctor(settings.serverAddr, one, asking);
}

}  // namespace

// Does what was dispatched, asking by the rules of what it is; returns the exit status.
int Run::perform(const Dispatch& what, Output& output) {
    const bool setUp = what.what == Dispatch::What::doctor;
    const AskRules rules{.deadline = settings_.deadline,
                         .bounds = setUp ? std::optional(kSetUpBounds) : std::nullopt,
                         .deviceClock = settings_.deviceClock,
                         .passOverBody = setUp || output.form() == Form::commandDocument};
    const Asking asking{rules, mask_, output, asked_};
    int status = what.status;
    switch (what.what) {
        case Dispatch::What::help: status = help(status, output); break;
        case Dispatch::What::version:
            if (!output.result("veycall " + std::string(build::kVersion), "\n")) status = kNotTaken;
            break;
        case Dispatch::What::message: output.line(what.message); break;
        case Dispatch::What::command: noteAll(output, what.notes); return command(what, settings_, asking);
        case Dispatch::What::doctor: noteAll(output, what.notes); return checkSetUp(what, settings_, asking);
    }
    noteAll(output, what.notes);
    return status;
}

Dispatch dispatch(std::span<const std::string_view> args, Settings& into) {
    // A bare "veycall" gets the help text with status 1, and the settings keep their defaults.
    if (args.size() < 2) return {Dispatch::What::help, 1};
    scanLeadingFlags(args, into);
    ParsedOptions options = handleOptions(args, into);
    // It starts as a refusal with status 1, so the error cases add only their line. Help and
    // version break out of the switch to the line that sets 0, and chooseCommand sets 0 itself
    // once it accepts. The notes are moved out of options here, so nothing below may read them
    // from there.
    Dispatch what{Dispatch::What::message, 1, {}, std::move(options.notes)};
    switch (options.end) {
        case OptionsEnd::help: what.what = Dispatch::What::help; break;
        case OptionsEnd::version: what.what = Dispatch::What::version; break;
        case OptionsEnd::missingValue:
        case OptionsEnd::badPort:
        case OptionsEnd::badMaxTime: what.message = options.refusalLine; return what;
        case OptionsEnd::command: chooseCommand(options, into, what); return what;
    }
    what.status = 0;
    return what;
}

int Run::operator()(std::span<const std::string_view> args) {
    const Dispatch what = dispatch(args, settings_);
    Output& output = this->output();
    const TimeLimit limit(settings_.deadline);
    int status = kNotTaken;
    try {
        status = perform(what, output);
        if (const std::string_view meaning = statusMeaning(status); !meaning.empty()) output.note(meaning);
    } catch (...) {
        status = reportEscaped();
    }
    output.end();
    return status;
}

Output& Run::output() {
    if (!output_) output_.emplace(formOf(settings_), settings_.verbose, settings_.deadline, mask_);
    return *output_;
}

int Run::reportEscaped() {
    Output& output = this->output();
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // The exchange reports its own failures; this is memory running out around it.
        output.line("out of memory");
    } catch (const std::exception& error) {
        output.line(error.what());
    } catch (...) {
        output.line("unknown failure");
    }
    // Thrown outside an exchange: a command may have been carried out once a request went out.
    const bool delivered = std::any_of(asked_.begin(), asked_.end(), [](const Answers& a) { return a.delivered(); });
    return delivered ? kNoCompleteReply : kNotTaken;
}

}  // namespace veycall
