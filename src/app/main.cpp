/*
 * Enters the event loop only after start-up succeeds; otherwise returns start-up's own exit
 * status.
 */
#include <QApplication>

#include "app/kelvane_app.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    kelvane::CKelvaneApp theApp;
    if (!theApp.InitInstance(QApplication::arguments()))
        return theApp.ExitCode();
    return theApp.ExitInstance(QApplication::exec());
}
