/*
 * Turns the arguments into a record that tells the caller to run, or to print a text and exit.
 * Parse and HelpText register the same options through AddOptions, so the help lists what the
 * parser accepts. Parse sets aside Qt's options that take a value, then handles parse errors,
 * help, version and stray words in that order.
 */
#include "AppCommandLine.h"

#include <QCommandLineParser>

#ifndef VANTOR_VERSION
// Used when the build does not define the version.
#define VANTOR_VERSION "0"
#endif

namespace vantor::client {

namespace {

const char kFolders[] =
    "\n"
    "Data folder (settings sysconfig.xml, accounts user.xml, device list camera.xml, setup.lg,\n"
    "debuglog.txt, crash reports, and the default alarmPhoto/ and pic/ folders), the first of:\n"
    "  1. --home DIR\n"
    "  2. $VANTOR_HOME\n"
    "  3. the program's own folder, when it is a build tree (skin/ beside the program) and\n"
    "     writable\n"
    "  4. $XDG_DATA_HOME/vantor, else ~/.local/share/vantor\n"
    "An installed program never writes beside itself. Skins and language files are read beside\n"
    "the program, else from ../share/vantor relative to it, else from /usr/share/vantor.\n"
    "\n"
    "Language at the first run: the settings' choice once saved; else the second line of\n"
    "setup.lg in the data folder; else the language of LC_ALL, LC_MESSAGES or LANG (German,\n"
    "French, Czech, Spanish, Chinese), English otherwise.\n";

// Help and version are plain options here, so Parse handles them itself and returns their text in
// output.
void AddOptions(QCommandLineParser* p) {
    p->setApplicationDescription(
        "Vantor: desktop client for security cameras, door-bells, "
        "switches and NAS/WVR recorders.");
    p->addOption({"home", "Data folder (settings, accounts, device list).", "DIR"});
    p->addOption({"auto-login", "Log in with the remembered name and password."});
    p->addOption({{"h", "help"}, "Show this help and exit."});
    p->addOption({{"v", "version"}, "Show the version and exit."});
}

}  // namespace

std::string AppCommandLine::HelpText() {
    QCommandLineParser p;
    AddOptions(&p);
    // Help is printed before the application object exists: Qt would name the program
    // "<executable_name>". The installed name is what a user types.
    QString text = p.helpText();
    // Only the first line, the usage line, is replaced; the option list after it stays.
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    text.replace(0, end, QStringLiteral("Usage: vantor [options]"));
    return text.toStdString() + kFolders;
}

AppCommandLine AppCommandLine::Parse(const QStringList& args) {
    AppCommandLine out;
    QCommandLineParser p;
    AddOptions(&p);
    // Qt's own options (-platform, -style, ...) pass through to the application object.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    QStringList ours;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool qt_option_with_value = a == "-platform" || a == "-style" || a == "-display" ||
                                          a == "-geometry" || a == "-qwindowgeometry" ||
                                          a == "-title" || a == "-qwindowtitle" || a == "-session";
        // Skips the option and its value: for "-style fusion --home d" the parser sees only
        // "--home d". Left in, "-style" would be refused as unknown. When the option comes last,
        // the index passes the end and the loop stops.
        if (qt_option_with_value) {
            ++i;
            continue;
        }
        ours << a;
    }
    // The program name stays first in the list, as parse() expects. An unknown option ends here
    // even when --help is also given.
    if (!p.parse(ours)) {
        out.action = Action::kExit;
        out.exit_code = 2;
        out.output = "vantor: " + p.errorText().toStdString() + " (see --help)\n";
        return out;
    }
    // Tested before the stray words, so "--help extra" still prints the help with exit code 0.
    if (p.isSet("help")) {
        out.action = Action::kExit;
        out.output = HelpText();
        return out;
    }
    if (p.isSet("version")) {
        out.action = Action::kExit;
        out.output = std::string("vantor ") + VANTOR_VERSION + "\n";
        return out;
    }
    // No bare words are accepted; the message names the first one.
    if (!p.positionalArguments().isEmpty()) {
        out.action = Action::kExit;
        out.exit_code = 2;
        out.output = "vantor: unexpected argument " + p.positionalArguments()[0].toStdString() +
                     " (see --help)\n";
        return out;
    }
    // Empty when --home is absent; when it is repeated, the last value counts.
    out.home = p.value("home").toStdString();
    out.auto_login = p.isSet("auto-login");
    return out;
}

}  // namespace vantor::client
