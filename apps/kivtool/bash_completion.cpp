/*
 * Builds a bash script from a CLI11 command tree. A recursive walk fills a map from command path
 * to Node, and that map is written out as shell functions, each a `case` table answering one
 * question about a command. A fixed completion function then consults the tables at run time to
 * find the command before the cursor and what may follow it. The hidden flag prints the script and
 * ends the parse.
 */
#include "bash_completion.hpp"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace kiv::tool {

namespace {

// Text as one single-quoted shell word.
std::string quoted(const std::string& text) {
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word reopened: it's becomes 'it'\''s'.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// What a value completes to: "files", "none" or "choices A B ...".
std::string value_kind(const CLI::Option& opt) {
    const std::string type = opt.get_type_name();
    // A set check shows as "TEXT:{a,b,c}".
    const std::size_t open = type.find(":{");
    // For "TEXT:{a,b,c}" open is 4 and the size 12, so 5 characters from index 6 are taken,
    // "a,b,c", and the result is "choices a b c". The 3 stands for the colon and the two braces. A
    // choice that itself holds a space would be split into two words by the script.
    if (open != std::string::npos && type.back() == '}') {
        std::string choices = type.substr(open + 2, type.size() - open - 3);
        for (char& c : choices)
            if (c == ',') c = ' ';
        return "choices " + choices;
    }
    // Drops the check's description after the colon. With no colon find() gives npos and the whole
    // type name is kept.
    const std::string base = type.substr(0, type.find(':'));
    static const char* const numbers[] = {"INT", "UINT", "FLOAT", "NUMBER", "N"};
    for (const char* n : numbers)
        if (base == n) return "none";
    if (base.rfind("0x", 0) == 0) return "none";  // hexadecimal identifiers (0xNNNN)
    // Type names not recognised above, such as RAW or BACKUP of the cali commands, end here and
    // complete to file names.
    return "files";
}

// CLI11 leaves an option with an empty group out of the help, and the script follows the same
// mark.
bool hidden(const CLI::Option& opt) { return opt.get_group().empty(); }

// What the script knows of one command. The map key that leads to it is the command's path, "" for
// the program and "cali get" for a nested one.
struct Node {
    std::vector<std::string> commands;          // subcommand names
    std::vector<std::string> options;           // every option name, for listing
    std::vector<std::string> value_options;     // names that take the next word as their value
    std::map<std::string, std::string> values;  // option name -> value kind (also for "--name=VALUE")
    std::vector<std::string> positionals;       // value kinds, in order
};

// Fills the node for `app` and then recurses into its subcommands. The reference `node` stays
// valid while the recursion adds entries, because std::map does not move its elements on
// insertion; a container that does would break the loop below.
void walk(CLI::App& app, const std::string& path, std::map<std::string, Node>& nodes) {
    Node& node = nodes[path];
    for (CLI::Option* opt : app.get_options()) {
        if (hidden(*opt)) continue;
        // nonpositional() is true as soon as an option has a short or long name, so one that has
        // both a flag name and a positional name is listed as an option. The order of push_back
        // gives the index the script later asks for.
        if (!opt->nonpositional()) {
            node.positionals.push_back(value_kind(*opt));
            continue;
        }
        std::vector<std::string> names;
        for (const auto& s : opt->get_snames()) names.push_back("-" + s);
        for (const auto& l : opt->get_lnames()) names.push_back("--" + l);
        // A plain flag expects no items, so it lands in `options` alone. An option with one
        // required value, like --raw, lands in `options`, `value_options` and `values`; one whose
        // value may be left out skips `value_options`, so the script does not take the next word
        // as its value.
        const bool takes_value = opt->get_items_expected_max() > 0;
        // An optional value is only ever given as --name=VALUE.
        const bool needs_value = opt->get_items_expected_min() > 0;
        for (const auto& n : names) {
            node.options.push_back(n);
            if (needs_value) node.value_options.push_back(n);
            if (takes_value) node.values[n] = value_kind(*opt);
        }
    }
    // The filter that accepts everything is needed: without a filter CLI11 returns the subcommands
    // parsed on the command line, not those defined.
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) {
        // A hidden subcommand is skipped before the recursion, so the commands below it stay out
        // of the script as well.
        if (sub->get_group().empty()) continue;
        node.commands.push_back(sub->get_name());
        walk(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), nodes);
    }
}

// The completion function; @F@ stands for its name, @PROGRAM@ for the program's.
constexpr const char* kFunction = R"sh(@F@() {
    local cur=${COMP_WORDS[COMP_CWORD]} path="" positional=0 i=1 word only_positionals=0
    # The command the words before the cursor name, and how many positional
    # arguments they hold. Bash splits "--name=VALUE" into "--name" "=" "VALUE".
    while ((i < COMP_CWORD)); do
        word=${COMP_WORDS[i]}
        if ((only_positionals)); then
            ((positional++))
        elif [[ $word == -- ]]; then
            only_positionals=1
        elif [[ $word == -* ]]; then
            if [[ ${COMP_WORDS[i + 1]} == = ]]; then
                ((i += 2))
            elif [[ " $(@F@_value_options "$path") " == *" $word "* ]]; then
                ((i++))
            fi
        elif [[ " $(@F@_commands "$path") " == *" $word "* ]]; then
            path=${path:+$path }$word
            positional=0
        else
            ((positional++))
        fi
        ((i++))
    done

    local option="" prev=""
    ((COMP_CWORD > 1)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    if ((!only_positionals)); then
        if [[ $cur == = ]]; then
            option=$prev
            cur=""
        elif [[ $prev == = ]]; then
            option=${COMP_WORDS[COMP_CWORD - 2]}
        elif [[ $prev == -* && " $(@F@_value_options "$path") " == *" $prev "* ]]; then
            option=$prev
        fi
    fi

    COMPREPLY=()
    local kind=""
    if [[ -n $option ]]; then
        kind=$(@F@_value "$path" "$option")
    elif [[ $cur == -* ]] && ((!only_positionals)); then
        COMPREPLY=($(compgen -W "$(@F@_options "$path")" -- "$cur"))
        return 0
    else
        kind=$(@F@_positional "$path" "$positional")
        # A command's subcommands come before any positional argument.
        ((only_positionals || positional > 0)) || COMPREPLY=($(compgen -W "$(@F@_commands "$path")" -- "$cur"))
        # Nothing else to offer here: the command's options.
        if [[ -z $kind && ${#COMPREPLY[@]} -eq 0 && -z $cur ]] && ((!only_positionals && positional == 0)); then
            COMPREPLY=($(compgen -W "$(@F@_options "$path")" -- "$cur"))
        fi
    fi
    case $kind in
        files)
            compopt -o filenames 2>/dev/null
            mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- "$cur")
            ;;
        choices\ *)
            COMPREPLY+=($(compgen -W "${kind#choices }" -- "$cur"))
            ;;
    esac
    return 0
}

complete -F @F@ @PROGRAM@
)sh";

// Puts the two names into the function template. The search goes on behind the inserted text, so a
// name that contained its own mark would not be replaced again without end.
std::string replaced(std::string text, const std::string& function, const std::string& program) {
    for (const auto& [mark, by] :
         {std::pair<std::string, std::string>{"@F@", function}, {"@PROGRAM@", program}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
            text.replace(at, mark.size(), by);
    }
    return text;
}

}  // namespace

// Collects the nodes first, then turns them into the arms of five tables, and last appends the
// completion function that calls those tables by name. The map is sorted by path, so the same
// commands give the same script on each run.
std::string bash_completion(CLI::App& app, const std::string& program) {
    std::map<std::string, Node> nodes;
    walk(app, "", nodes);
    std::string f = "_" + program;  // the completion function's name
    // The function name gets underscores for dashes, so the program a-b gives _a_b. The program's
    // own name stays unchanged for the `complete` line.
    for (char& c : f)
        if (c == '-') c = '_';

    std::string commands, options, value_options, values, positionals;
    for (const auto& [path, node] : nodes) {
        // Quoted, the path is a literal pattern in the `case`, and the empty path of the program
        // itself becomes '', which matches an empty $1.
        const std::string key = quoted(path);
        // A command without subcommands gets no arm; the `case` then prints nothing, which the
        // function reads as an empty list.
        if (!node.commands.empty())
            commands += "        " + key + ") echo " + quoted(joined(node.commands)) + " ;;\n";
        options += "        " + key + ") echo " + quoted(joined(node.options)) + " ;;\n";
        if (!node.value_options.empty())
            value_options += "        " + key + ") echo " + quoted(joined(node.value_options)) + " ;;\n";
        // Path and option name are joined by a bar that the quotes keep literal, matching the
        // selector "$1|$2". For --raw of `cali get` the arm is 'cali get|--raw') echo 'files' ;;
        for (const auto& [name, kind] : node.values)
            values += "        " + quoted(path + "|" + name) + ") echo " + quoted(kind) + " ;;\n";
        // The index counts from 0 as the shell function's `positional` does, so the first argument
        // of `cali get` is found under 'cali get|0'.
        for (std::size_t i = 0; i < node.positionals.size(); ++i)
            positionals += "        " + quoted(path + "|" + std::to_string(i)) + ") echo " +
                           quoted(node.positionals[i]) + " ;;\n";
    }
    // Wraps finished arms into one function named after the completion function, such as
    // _kivtool_commands for the program kivtool. The names passed here must match the @F@_ calls
    // in kFunction, or the script would call functions that do not exist.
    auto table = [&](const std::string& name, const std::string& comment, const std::string& arms,
                     const std::string& selector) {
        return "# " + comment + "\n" + f + "_" + name + "() {\n    case " + selector + " in\n" + arms +
               "    esac\n}\n\n";
    };

    std::string script = "# bash completion for " + program + ", made by `" + program +
                         " --bash-completion` from the program's own command table.\n\n";
    script +=
        table("commands", "The subcommands of a command (\"\" is the program itself).", commands, "\"$1\"");
    script += table("options", "Every option of a command.", options, "\"$1\"");
    script += table("value_options", "The options of a command that take the next word as their value.",
                    value_options, "\"$1\"");
    script += table("value", "What the value of option $2 of command $1 completes to.", values, "\"$1|$2\"");
    script += table("positional", "What positional argument $2 (from 0) of command $1 completes to.",
                    positionals, "\"$1|$2\"");
    script += replaced(kFunction, f, program);
    return script;
}

// The script is built when the flag is parsed, not here, so commands added to `app` after this
// call are included. `app` is held by reference and `program` by copy. The empty group hides the
// flag from the help and, through hidden(), from the script itself.
void add_bash_completion_flag(CLI::App& app, const std::string& program) {
    app.add_flag_callback(
           "--bash-completion",
           [&app, program] {
               // Printed before the throw, which leaves the parse at once; CLI11 treats Success as
               // an end with exit code 0, so no command has to be given with the flag.
               std::fputs(bash_completion(app, program).c_str(), stdout);
               throw CLI::Success();
           },
           "Print the bash completion script")
        ->group("");
}

}  // namespace kiv::tool
