// nimbalt: the bundled xiangqi engine. Speaks the line protocol on standard
// input and output; reads its options file (nimbalt.ini beside it) at start.
#include "uci.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // a vanished program ends us through end of input, not a signal
    nimbalt::EngineSettings settings;
    const std::string ini = nimbalt::OwnOptionsFilePath(argc > 0 ? argv[0] : nullptr);
    if (!ini.empty()) nimbalt::ReadEngineSettings(ini, settings);
    nimbalt::UciEngine engine(stdout);
    engine.Apply(settings);
    engine.Run(stdin);
    return 0;
}
