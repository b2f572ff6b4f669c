#include "admin_options.h"

#include <CLI/CLI.hpp>
#include <utility>
#include <vector>

#include "editor/chart/chart_render.h"
#include "editor/import/user_import.h"
#include "support/i18n.h"

namespace orgtree::admin {

namespace {

// The subcommands, each with the connection options, bound to one Options.
class AdminApp {
 public:
  AdminApp() : app_(TrUtf8("Йерархията на организацията от командния ред."), "orgtree-admin") {
    Translate(app_);
    app_.require_subcommand(1);
    app_.footer(
        TrUtf8("Паролата за сървър се взема от ORGTREE_PASSWORD или се пита на терминала.\n"
               "Изход: 0 успех, 1 отказ или неуспех, 2 грешна употреба."));
    CLI::App* c = Add(Command::Export, "export", "Записва IGROUP във файл на йерархията (.igt).");
    AddFile(c, "файл на йерархията, който да се запише");
    c = Add(Command::Outline, "outline", "Записва записаното дърво като текст с отстъпи.");
    AddFile(c, "текстов файл, който да се запише");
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
  }

  CommandLine Parse(int argc, char** argv) {
    CommandLine line;
    try {
      app_.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
      line.Help = app_.help();
      return line;
    } catch (const CLI::ParseError& e) {
      line.Error = e.what();
      return line;
    }
    for (const auto& [sub, command] : commands_) {
      if (sub->parsed()) o_.Run = command;
    }
    line.Parsed = o_;
    return line;
  }

 private:
  static void Translate(CLI::App& app) {
    app.option_defaults()->group(TrUtf8("Опции"));
    app.set_help_flag("-h,--help", TrUtf8("показва тази помощ"));
    auto format = app.get_formatter();
    format->label("Usage", TrUtf8("Употреба"));
    format->label("Positionals", TrUtf8("Аргументи"));
    format->label("OPTIONS", TrUtf8("ОПЦИИ"));
    format->label("SUBCOMMAND", TrUtf8("КОМАНДА"));
    format->label("REQUIRED", TrUtf8("ЗАДЪЛЖИТЕЛНО"));
  }

  CLI::App* Add(Command command, const char* name, const char* description) {
    CLI::App* sub = app_.add_subcommand(name, TrUtf8(description));
    sub->group(TrUtf8("Команди"));
    Translate(*sub);
    sub->add_option("--database", o_.Database,
                    TrUtf8("база данни: път до файл (вграденият сървър), СЪРВЪР:път или "
                           "СЪРВЪР/ПОРТ:път"))
        ->type_name("CONNECTION")
        ->required();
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
             throw CLI::ValidationError(
                 "--password",
                 TrUtf8("паролата не се приема от командния ред; задайте ORGTREE_PASSWORD"));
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
    c->add_option("FILE", o_.Files, TrUtf8("файлове за въвеждане (.txt, .csv, .xls, .xlsx, .ods)"))
        ->type_name("")
        ->required();
    c->add_option("--separator", o_.Separator,
                  TrUtf8("сепаратор на полетата в текст (табулация: \\t или tab)"))
        ->type_name("C")
        ->capture_default_str();
    // A department's name, not a text of the program: never translated.
    o_.DefaultDepartment = kDefaultDepartment;
    c->add_option("--default-department", o_.DefaultDepartment, TrUtf8("отдел по подразбиране"))
        ->type_name("NAME")
        ->capture_default_str();
    c->add_flag("--dry-run", o_.DryRun, TrUtf8("само проверка: показва промените, без да записва"));
    c->add_option("--rejected", o_.RejectedFile,
                  TrUtf8("записва невъведените редове в този CSV файл, за поправка"))
        ->type_name("FILE");
  }

  void AddChart() {
    CLI::App* c =
        Add(Command::Chart, "chart", "Записва схемата на клон от дървото като SVG, PDF или PNG.");
    c->add_option("FILE", o_.File, TrUtf8("изходен файл: .svg, .pdf, .png или - (SVG на изхода)"))
        ->type_name("")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& name) {
              return name == "-" || ChartFormatOfName(name)
                         ? std::string()
                         : TrUtf8("файлът трябва да завършва на .svg, .pdf или .png");
            },
            "", "chart file"));
    c->add_option("--branch", o_.Branch, TrUtf8("клонът: ключ или наименование на възел"))
        ->type_name("CAPTION|KEY");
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
              return ChartFormatOfName(name) == ChartFormat::Pdf
                         ? std::string()
                         : TrUtf8("файлът трябва да завършва на .pdf");
            },
            "", "PDF file"));
    c->add_option("--branch", o_.Branch, TrUtf8("клонът: ключ или наименование на възел"))
        ->type_name("CAPTION|KEY");
  }

  void AddFile(CLI::App* sub, const char* description) {
    sub->add_option("FILE", o_.File, TrUtf8(description))->type_name("")->required();
  }

  CLI::App app_;
  Options o_;
  std::vector<std::pair<CLI::App*, Command>> commands_;
};

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) { return AdminApp().Parse(argc, argv); }

}  // namespace orgtree::admin
