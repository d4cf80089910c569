// kestrum-echo: a small host of the library, with a server that sends every message back and a
// client that checks it. host.h shows how the library is loaded; serve.cpp and send.cpp use
// sessions.

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "commands.h"

namespace {

constexpr int kExitUsage = 2;

std::atomic<bool> g_bStop = false;

void OnSignal(int /*nSignal*/) {
    g_bStop = true;
}

int Run(const Options& options) {
    if (options.command == Options::Command::kHelp) {
        std::fputs(kUsage, stdout);
        return EXIT_SUCCESS;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    const bool bServer = options.command == Options::Command::kServe;
    Host host;
    host.Start(bServer);
    if (!bServer) return Send(host, options, g_bStop) ? EXIT_SUCCESS : EXIT_FAILURE;
    Serve(host, options, g_bStop);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) try {
    return Run(ParseOptions({argv + 1, argv + argc}));
} catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "kestrum-echo: %s (see --help)\n", error.what());
    return kExitUsage;
} catch (const std::exception& error) {
    std::fprintf(stderr, "kestrum-echo: %s\n", error.what());
    return EXIT_FAILURE;
}
