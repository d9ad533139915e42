// Lines written to memory while the case they belong to waits for its turn
// in the report.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "platform/files.h"

struct Segment {
    FILE* fp = nullptr;
    char* data = nullptr;
    size_t size = 0;
    Segment() = default;
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment() { release(); }
    void open() {
        fp = openMemoryStream(&data, &size);
        if (!fp) {
            std::fputs("tarvo: no memory for the report lines of a case\n", stderr);
            std::exit(2);
        }
    }
    void close() {
        if (fp) std::fclose(fp);
        fp = nullptr;
    }
    void writeTo(FILE* to) {
        close();
        if (to && size > 0) std::fwrite(data, 1, size, to);
        release();
    }
    void release() {
        close();
        std::free(data);
        data = nullptr;
        size = 0;
    }
};
