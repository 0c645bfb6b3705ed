#pragma once
// The times a link keeps: the TCP connect bound and the quiet after which
// bytes that begin a new reply mean the partial block before them was given up. The program's settings (every timer in
// one place, above this floor) hold them and hand them down with
// useLinkTimes(), so a setting shortened there is the one the links read.
namespace mx {

struct LinkTimes {
    int connectTimeoutMs = 3000;     // TCP connect
    int streamPauseMs = 300;         // a partial TCP block followed by a new reply after this quiet was given up
};

// The times in force: the defaults until useLinkTimes() names others.
LinkTimes& linkTimes();
// From now on the links read t (which outlives them).
void useLinkTimes(LinkTimes& t);

} // namespace mx
