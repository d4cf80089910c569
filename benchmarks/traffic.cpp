// The roles that talk to each other. They are the same code for the library and its yardsticks.
#include <algorithm>
#include <thread>
#include <vector>

#include "benchmarks/roles.h"
#include "benchmarks/sessionlink.h"

namespace {

constexpr Seconds kSampleTime(1);

std::vector<uint8_t> MakeMessage(size_t nSize) {
    return std::vector<uint8_t>(nSize, 'k');
}

bool Echoes(Link& link, Link::Bytes message) {
    link.Send(message);
    return std::ranges::equal(link.Receive(), message);
}

double RoundTripSeconds(Link& link, Link::Bytes message) {
    return 1 / RateOf(kSampleTime, [&] { return Echoes(link, message) ? 1 : 0; });
}

template <typename Step>
void RepeatUntilEnded(Step step) {
    for (const auto limit = Clock::now() + kRoleLimit; Clock::now() < limit;) {
        step();
    }
}

}  // namespace

void Echo(const Task& task) {
    const auto pLink = OpenLink(task.subject, Side::kServer);
    Report();
    RepeatUntilEnded([&] { pLink->Send(pLink->Receive()); });
}

void Ping(const Task& task) {
    const auto pLink = OpenLink(task.subject, Side::kClient);
    Report(RoundTripSeconds(*pLink, MakeMessage(task.nAmount)));
}

void Crowd(const Task& task) {
    const auto message = MakeMessage(kSmallMessageSize);
    // A client's framework has too few sockets.
    SessionLink link(Side::kClient, /*frameworkMode=*/Side::kServer);
    Report(RoundTripSeconds(link, message));

    const uint16_t wFirst = link.Current();
    std::vector<uint16_t> sessions = link.Connect(task.nAmount - 1);
    sessions.push_back(wFirst);
    Report(static_cast<double>(std::ranges::count_if(sessions, [&](uint16_t wSessionID) {
        link.Select(wSessionID);
        return Echoes(link, message) && link.Current() == wSessionID;
    })));

    link.Select(wFirst);
    Report(RoundTripSeconds(link, message));
    // The sessions stay while the parent looks at the server.
    std::this_thread::sleep_for(kRoleLimit);
}

void Sink(const Task& task) {
    const auto pLink = OpenLink(task.subject, Side::kServer);
    Report();
    pLink->Receive();
    Report(RateOf(kSampleTime, [&] { return pLink->Receive().size(); }));
}

void Flood(const Task& task) {
    const auto pLink = OpenLink(task.subject, Side::kClient);
    const auto message = MakeMessage(task.nAmount);
    RepeatUntilEnded([&] { pLink->Send(message); });
}

void Idle(const Task& /*task*/) {
    Host host;
    host.Start(/*bServer=*/true);
    Report();
    std::this_thread::sleep_for(kRoleLimit);
}
