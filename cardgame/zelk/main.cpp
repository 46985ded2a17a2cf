// zelk: the game client. The hall starts it with its one command-line argument (the hall fields,
// "|"-separated); started with the path of a replay file it plays that file offline.
#include <string>

#include "cardgame/template/DesktopSeams.h"
#include "cardgame/zelk/ZelkApp.h"
#include "platform/core/Gbk.h"
#include "platform/core/Log.h"
#include "platform/display/Display.h"
#include "platform/msg/Queue.h"

int main(int argc, char** argv) {
  plat::TraceStartupPhase("main");
  return plat::RunDisplayMain([argc, argv]() -> int {
    plat::TraceStartupPhase("display service");
    CZelkApp app;
    InstallDesktopSeams([&app] { return app.GetMainWndHandle(); });
    // The hall's fields are the first argument; the replay parse looks at the whole line.
    app.SetCommandLineUtf8(argc > 1 ? argv[1] : "");
    std::string line = "\"" + app.GetSelfPath() + "\"";
    for (int i = 1; i < argc; ++i) line += " \"" + plat::Utf8ToGbk(argv[i]) + "\"";
    app.SetProcessCommandLine(line);
    if (!app.InitInstance()) {
      app.ExitInstance();
      InstallDesktopSeams([] { return plat::Hwnd(0); });
      return 1;
    }
    const int code = plat::RunMessageLoop();
    const int exitCode = app.ExitInstance();
    InstallDesktopSeams([] { return plat::Hwnd(0); });  // the window goes with the application
    return code != 0 ? code : exitCode;
  });
}
