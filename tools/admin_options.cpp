/*
 * Turns argc and argv into a CommandLine holding filled Options, a text to print or an error, and
 * leaves printing and exit statuses to the caller. One AdminApp serves one parse: its constructor
 * registers the subcommands and binds their options directly to fields of a shared Options, which
 * CLI11 fills while it parses. Parse then sets Run from the subcommand that was seen and copies
 * the Options out. Several commands bind the same field, such as File or DryRun, which works
 * because a run takes exactly one command.
 */
#include "admin_options.h"

#include <CLI/CLI.hpp>
#include <utility>
#include <vector>

#include "editor/chart/chart_render.h"
#include "editor/import/user_import.h"
#include "orgtree_version.h"
#include "readers/text_reader.h"
#include "support/cli_texts.h"
#include "support/file_io.h"
#include "support/i18n.h"
#include "support/text.h"

namespace orgtree::admin {

namespace {

// The subcommands, each with the connection options, bound to one Options.
class AdminApp {
 public:
  AdminApp() : app_(TrUtf8("Йерархията на организацията от командния ред."), "orgtree-admin") {
    TranslateCommandLine(app_);
    app_.set_help_all_flag("--help-all", TrUtf8("показва помощта на всички команди"));
    app_.set_version_flag("--version", VersionLine("orgtree-admin"), TrUtf8("показва версията"));
    // Exactly one command: none, or two, is a parse error. Options::Run therefore never reaches a
    // run with its default value unless the command was really named.
    app_.require_subcommand(1);
    app_.footer(
        TrUtf8("Без --database базата данни е в реда server= на ~/.config/orgtree/login.conf,\n"
               "иначе в ORGTREE_DATABASE. Паролата за сървър се взема от --password-file,\n"
               "от ORGTREE_PASSWORD или се пита на терминала.\n"
               "Изход: 0 успех, 1 отказ или неуспех, 2 грешна употреба."));
    CLI::App* c = Add(Command::Export, "export", "Записва IGROUP във файл на йерархията (.igt).");
    AddFile(c, "файл на йерархията, който да се запише (-: на стандартния изход)");
    c = Add(Command::Outline, "outline", "Записва записаното дърво като текст с отстъпи.");
    AddFile(c, "текстов файл, който да се запише (-: на стандартния изход)");
    // With ignore_case the transform stores the list's own spelling, so UTF-8 on the command line
    // arrives in Encoding as utf-8 and later comparisons need only the lower-case names.
    c->add_option(
         "--encoding", o_.Encoding,
         TrUtf8("windows-1251 (редове с CR LF, както в системата) или utf-8 (редове с LF)"))
        ->type_name("ENCODING")
        ->capture_default_str()
        ->transform(CLI::IsMember({"windows-1251", "utf-8"}, CLI::ignore_case));
    c = Add(Command::Restore, "restore",
            "Заменя IGROUP с файл на йерархията и построява наново вложените отдели.");
    AddFile(c, "файл на йерархията, който да се въведе");
    c->add_flag("-y,--yes", o_.Yes, TrUtf8("без въпрос"));
    c->add_flag(
        "--keep-partial", o_.KeepPartial,
        TrUtf8("запазва въведените записи, когато базата данни откаже някои (изходът остава 1)"));
    c->add_flag("--allow-empty", o_.AllowEmpty,
                TrUtf8("разрешава файл, който изпразва йерархията (без нито един запис)"));
    c->add_flag("--allow-shrink", o_.AllowShrink,
                TrUtf8("с --yes разрешава файл с по-малко от половината от записаните редове"));
    c->add_flag("--dry-run", o_.DryRun,
                TrUtf8("само показва промените в дървото, които файлът би направил"));
    Add(Command::Nesting, "nesting", "Построява наново таблицата на вложените отдели.");
    c = Add(Command::Check, "check", "Проверява записаната йерархия.");
    c->add_flag("--strict", o_.Strict, TrUtf8("и предупреждение дава изход 1 (не само грешка)"));
    Add(Command::Missing, "missing",
        "Показва потребителите, които липсват в йерархията: активните, после неактивните.");
    c = Add(Command::AutoAdd, "auto-add",
            "Добавя липсващите активни потребители в записаното дърво и го записва.");
    c->add_flag("-y,--yes", o_.Yes, TrUtf8("без въпрос"));
    AddImport();
    AddChart();
    AddStaffList();
    c = Add(Command::Diff, "diff",
            "Показва разликата между записаното дърво и файл на йерархията (изход 0 без "
            "разлика, 1 с разлика, 2 при проблем).");
    AddFile(c, "файл на йерархията, с който да се сравни");
  }

  // Fills one of Parsed, Help and Error; main tests Help first and then Parsed. Because the
  // options write into o_ during the parse, a failed parse may leave o_ half filled, so it is
  // copied out only on success.
  CommandLine Parse(int argc, char** argv) {
    CommandLine line;
    // Asked before CLI11 parses, so that a mistyped command is named in the error instead of
    // surfacing as some other parse error.
    if (const std::string unknown = UnknownCommand(app_, argc, argv); !unknown.empty()) {
      line.Error = TrUtf8("непозната команда: ") + unknown;
      return line;
    }
    // CLI11 reports help and version requests as exceptions derived from ParseError. Their
    // handlers must stay above the ParseError one, or asking for help would end as a usage error.
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      // Once a subcommand has been parsed, CLI11 answers with that command's help, so export
      // --help shows the options of export.
      line.Help = app_.help();
      return line;
    } catch (const CLI::CallForAllHelp&) {
      line.Help = AllHelp();
      return line;
    } catch (const CLI::CallForVersion& e) {
      // The exception's text is the version line without a line end; main prints Help as it
      // stands, so the newline is added here.
      line.Help = std::string(e.what()) + "\n";
      return line;
    } catch (const CLI::ParseError& e) {
      line.Error = ParseErrorText(e);
      return line;
    }
    // One subcommand has been parsed by now, so this sets Run once.
    for (const auto& [sub, command] : commands_) {
      if (sub->parsed()) o_.Run = command;
    }
    line.Parsed = o_;
    return line;
  }

 private:
  // The program's help, then each command with its description and options:
  // the text the man page is made of.
  std::string AllHelp() const {
    std::string text = app_.help();
    // make_option belongs to CLI::Formatter, not to the base class get_formatter returns. With
    // another kind of formatter the cast gives null, and each option falls back to a plain name
    // and description.
    const auto format = std::dynamic_pointer_cast<CLI::Formatter>(app_.get_formatter());
    for (const auto& entry : commands_) {
      const CLI::App* sub = entry.first;
      text += "\n" + sub->get_name() + ":\n  " + sub->get_description() + "\n\n";
      for (const CLI::Option* option : sub->get_options()) {
        // An empty group marks a hidden option, here --password. The two help flags repeat on each
        // command and would only lengthen the text.
        if (option->get_group().empty() || option == sub->get_help_ptr() ||
            option == sub->get_help_all_ptr())
          continue;
        text += format ? format->make_option(option, option->get_positional())
                       : "  " + option->get_name() + "  " + option->get_description() + "\n";
      }
    }
    return text;
  }

  // Creates a subcommand with what all of them share: the heading, the translated texts, the
  // connection options and the entry in commands_ that Parse and AllHelp walk. The returned
  // pointer belongs to app_ and stays valid as long as it does, so callers only add options
  // through it. A command registered without Add would parse but leave Run unchanged.
  CLI::App* Add(Command command, const char* name, const char* description) {
    CLI::App* sub = app_.add_subcommand(name, TrUtf8(description));
    sub->group(TrUtf8("Команди"));
    TranslateCommandLine(*sub);
    // The command takes its parent's --help-all with CLI11's own heading.
    if (CLI::Option* all = sub->get_option_no_throw("--help-all")) all->group(TrUtf8("Опции"));
    sub->add_option("--database", o_.Database,
                    TrUtf8("база данни: път до файл (вграденият сървър), СЪРВЪР:път или "
                           "СЪРВЪР/ПОРТ:път; без нея от login.conf или ORGTREE_DATABASE"))
        ->type_name("CONNECTION");
    // capture_default_str copies the field's present value into the help, so the default is
    // written once, in Options.
    sub->add_option("--user", o_.User, TrUtf8("потребител на сървъра"))
        ->type_name("NAME")
        ->capture_default_str();
    sub->add_option("--password-file", o_.PasswordFile,
                    TrUtf8("паролата е първият ред на този файл (достъпен само за собственика)"))
        ->type_name("FILE");
    // Taken only to be refused: a password on the command line is seen by
    // every user of the machine.
    sub->add_option(
           "--password",
           [](const CLI::results_t&) -> bool {
             // Thrown rather than returned as false, so the user reads how to give the password
             // instead of a general conversion error. The option takes zero or one value, so a
             // bare --password is refused too, and trigger_on_parse refuses it as soon as it is
             // read, before a missing FILE is reported.
             throw CLI::ValidationError(
                 "--password",
                 TrUtf8("паролата не се приема от командния ред; задайте ORGTREE_PASSWORD "
                        "или --password-file"));
           },
           "")
        ->expected(0, 1)
        ->trigger_on_parse()
        ->group("");
    commands_.emplace_back(sub, command);
    return sub;
  }

  void AddImport() {
    CLI::App* c = Add(Command::Import, "import",
                      "Въвежда потребители от текстови, CSV файлове и таблици в записаното дърво.");
    // Bound to a vector, so it takes one or more names; none at all is a usage error.
    c->add_option("FILE", o_.Files, TrUtf8("файлове за въвеждане (.txt, .csv, .xls, .xlsx, .ods)"))
        ->type_name("")
        ->required();
    // The check only accepts or refuses: Separator keeps the spelling typed, so it may hold the
    // word tab rather than a tab byte.
    c->add_option("--separator", o_.Separator,
                  TrUtf8("сепаратор на полетата в текст (табулация: \\t или tab)"))
        ->type_name("C")
        ->capture_default_str()
        ->check(OneCharacter());
    // A department's name, not a text of the program: never translated.
    o_.DefaultDepartment = kDefaultDepartment;
    // Must follow the assignment above: the default shown in the help is captured at this call.
    c->add_option("--default-department", o_.DefaultDepartment, TrUtf8("отдел по подразбиране"))
        ->type_name("NAME")
        ->capture_default_str();
    c->add_flag("--dry-run", o_.DryRun, TrUtf8("само проверка: показва промените, без да записва"));
    // Callbacks, because the setting has three states: with neither flag Header stays Unknown.
    // Giving both flags is a parse error through excludes.
    CLI::Option* heading = c->add_flag_callback(
        "--header", [this] { o_.Header = HeadingLine::Heading; },
        TrUtf8("първият ред на текстов файл е заглавен и се пропуска"));
    c->add_flag_callback(
         "--no-header", [this] { o_.Header = HeadingLine::Data; },
         TrUtf8("първият ред на текстов файл е данни и се въвежда"))
        ->excludes(heading);
    c->add_option("--rejected", o_.RejectedFile,
                  TrUtf8("записва невъведените редове в този CSV файл, за поправка "
                         "(-: на стандартния изход)"))
        ->type_name("FILE");
  }

  // A separator is one character, in Windows-1251 as the lists are read.
  static CLI::Validator OneCharacter() {
    // A CLI11 validator returns the error text; an empty string means the value is accepted.
    return CLI::Validator(
        [](std::string& value) -> std::string {
          std::string bytes;
          try {
            // Counted after conversion, since one character may be several bytes in UTF-8: я is
            // two bytes there and one in Windows-1251, so it passes, while ;; stays two bytes and
            // is refused.
            bytes = Utf8ToWin1251(value);
          } catch (const EncodingError&) {
            return TrUtf8("сепараторът трябва да е един знак от Windows-1251");
          }
          // A tab may be written as a word, as the window's field takes it.
          if (bytes.size() != 1 && SeparatorFromField(bytes) != "\t")
            return TrUtf8("сепараторът трябва да е точно един знак");
          return {};
        },
        "");
  }

  void AddChart() {
    CLI::App* c =
        Add(Command::Chart, "chart", "Записва схемата на клон от дървото като SVG, PDF или PNG.");
    c->add_option("FILE", o_.File, TrUtf8("изходен файл: .svg, .pdf, .png или - (SVG на изхода)"))
        ->type_name("")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& name) {
              // Checked during the parse, so a wrong ending is a usage error before any connection
              // is made. The dash has no ending and needs its own test.
              return name == "-" || ChartFormatOfName(name)
                         ? std::string()
                         : TrUtf8("файлът трябва да завършва на .svg, .pdf или .png");
            },
            "", "chart file"));
    c->add_option("--branch", o_.Branch, TrUtf8("клонът: ключ или наименование на възел"))
        ->type_name("CAPTION|KEY");
    // Zero is accepted and a negative number refused. Without the option Depth keeps kAutoDepth.
    c->add_option("--depth", o_.Depth,
                  TrUtf8("нива отдели под клона (без нея: до 3, по-малко, ако схемата би "
                         "имала над 300 кутии)"))
        ->type_name("N")
        ->check(CLI::NonNegativeNumber);
    c->add_flag("--users", o_.AllUsers,
                TrUtf8("рисува всеки потребител (без нея: само в клон до 30 потребители)"));
  }

  void AddStaffList() {
    CLI::App* c = Add(Command::StaffList, "staff-list",
                      "Записва списъка на служителите на клон от дървото като PDF.");
    c->add_option("FILE", o_.File, TrUtf8("PDF файл, който да се запише"))
        ->type_name("")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& name) {
              // A name without a known ending compares unequal to Pdf and is refused as well.
              // There is no exception for a dash, unlike in chart.
              return ChartFormatOfName(name) == ChartFormat::Pdf
                         ? std::string()
                         : TrUtf8("файлът трябва да завършва на .pdf");
            },
            "", "PDF file"));
    c->add_option("--branch", o_.Branch, TrUtf8("клонът: ключ или наименование на възел"))
        ->type_name("CAPTION|KEY");
  }

  // The single required FILE of export, outline, restore and diff. It sets no check on the name,
  // and whether File is read or written depends on the command.
  void AddFile(CLI::App* sub, const char* description) {
    sub->add_option("FILE", o_.File, TrUtf8(description))->type_name("")->required();
  }

  CLI::App app_;
  // The options in app_ refer to these fields, and the header callbacks hold this, so the object
  // must stay in place from construction to the end of the parse.
  Options o_;
  // In order of registration, which is the order AllHelp prints.
  std::vector<std::pair<CLI::App*, Command>> commands_;
};

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) { return AdminApp().Parse(argc, argv); }

bool WritesToStandardOutput(const Options& o) {
  // For restore and diff, File names an input, so a dash there does not move the reports. For
  // import it is the rejected rows that count: --rejected - gives true, and an empty RejectedFile
  // means none was asked for.
  const bool fileIsOutput = o.Run == Command::Export || o.Run == Command::Outline;
  return (fileIsOutput && IsStandardOutput(o.File)) ||
         (o.Run == Command::Import && !o.RejectedFile.empty() && IsStandardOutput(o.RejectedFile));
}

}  // namespace orgtree::admin
