// What the benchmark's child processes do. Every sample has processes of its own, so that none
// inherits another's pools, threads or caches. Failures throw std::runtime_error.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline constexpr char kKestrum[] = "Kestrum";
inline constexpr char kZeroMq[] = "ZeroMQ";
inline constexpr char kBareTcp[] = "bare TCP";
inline constexpr char kAckedTcp[] = "bare TCP with acknowledgements";
inline constexpr char kSpdlog[] = "spdlog";
inline constexpr char kOpenSsl[] = "OpenSSL";

inline constexpr size_t kSmallMessageSize = 64;

// A role that has not been ended by then gives up.
inline constexpr std::chrono::seconds kRoleLimit(60);

struct Task {
    std::string subject;  // one of the names above
    size_t nAmount = 0;   // the size of a message, or a number of sessions or lines
};

// Hands the parent one figure. A server's first says only that it is listening.
inline void Report(double figure = 0) {
    std::printf("%.9g\n", figure);
    std::fflush(stdout);
}

inline double SecondsSince(Clock::time_point start) {
    return Seconds(Clock::now() - start).count();
}

// Calls the step, which gives what it got done, over and over. The amount a second, once warm.
template <typename Step>
double RateOf(Seconds span, Step step) {
    const auto run = [&](Seconds length) {
        const auto start = Clock::now();
        size_t nDone = 0;
        while (Clock::now() - start < length) {
            nDone += step();
        }
        return static_cast<double>(nDone) / SecondsSince(start);
    };
    constexpr double kWarmUpShare = 0.2;
    run(span * kWarmUpShare);
    return run(span);
}

// A server that sends every message back.
void Echo(const Task& task);
// Its client. Reports the mean round trip in seconds.
void Ping(const Task& task);
// Its client with many sessions. Reports the first one's round trip alone, the number that echoed,
// and the first one's round trip beside the others.
void Crowd(const Task& task);

// A server that reports the bytes that arrive a second.
void Sink(const Task& task);
// Its client.
void Flood(const Task& task);

// Reports that the framework has started, and does nothing.
void Idle(const Task& task);

// Reports the lines that reached the file, and the seconds until the last had.
void LogLines(const Task& task);

// Report the bytes encrypted a second.
void EncryptAes(const Task& task);
void EncryptSm4(const Task& task);
