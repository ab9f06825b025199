// tomewright: the book builder.
#include "tomewright_app.h"

#include <QApplication>

// Starts Qt, names the application and returns what InitInstance gives as the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tomewright"));
    CTomewrightApp builder;
    return builder.InitInstance();
}
