// The baseline of the download benchmarks: a plain libcurl transfer of a URL into a file on the calling
// thread, once per iteration, on one easy handle.
#pragma once

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

inline size_t plainCurlWriteToFd(char* data, size_t size, size_t count, void* arg) {
    const int fd = *static_cast<int*>(arg);
    const size_t bytes = size * count;
    for (size_t done = 0; done < bytes;) {
        const ssize_t n = ::write(fd, data + done, bytes - done);
        if (n <= 0) return 0;
        done += static_cast<size_t>(n);
    }
    return bytes;
}

// Downloads url into dest once per iteration (the file removed outside the timing) and counts bytes.
inline void runPlainCurlDownloads(benchmark::State& state, const std::string& url, const std::string& dest,
                                  std::size_t bytes) {
    CURL* easy = curl_easy_init();
    for (auto _ : state) {
        int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &plainCurlWriteToFd);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &fd);
        const CURLcode code = curl_easy_perform(easy);
        ::close(fd);
        if (code != CURLE_OK) state.SkipWithError(curl_easy_strerror(code));
        state.PauseTiming();
        std::filesystem::remove(dest);
        state.ResumeTiming();
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
