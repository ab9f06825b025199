// The main program: the application object's start-up, then the event loop
// until the main window is closed.
#include "kovelmora_app.h"
#include "main_frame.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    int rc = 1;
    {
        CKovelmoraApp app;
        if (!app.InitInstance()) return 1;
        rc = QApplication::exec();
        app.ExitInstance();
        delete app.MainWnd();
    }
    return rc;
}
