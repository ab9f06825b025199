// The one QGuiApplication the platform tests share, made on first use.
#pragma once

#include <QGuiApplication>

inline void EnsureGuiApp()
{
    if (!qApp) {
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
}
