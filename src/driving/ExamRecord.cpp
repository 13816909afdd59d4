#include "driving/ExamRecord.h"

#include <algorithm>

ll::Vec2 TrackMapFrame::share(ll::Vec2 world) const {
    float u, v;
    if (turned) {
        u = offset.x + (world.y - origin.x) * scale;
        v = offset.y + (world.x - origin.y) * scale;
    } else {
        u = offset.x + (world.x - origin.x) * scale;
        v = size.y - (offset.y + (world.y - origin.y) * scale);
    }
    return {size.x > 0 ? u / size.x : 0, size.y > 0 ? v / size.y : 0};
}

void ExamRecord::start(int trackNumber) {
    *this = ExamRecord{};
    track = trackNumber;
}

bool ExamRecord::judges(const std::string& criterion) const {
    return std::find(criteria.begin(), criteria.end(), criterion) != criteria.end();
}

int ExamRecord::pointsLost() const {
    int lost = 0;
    for (const ExamFault& f : faults) lost += f.points;
    return lost;
}

const ExamFault* ExamRecord::firstMajor() const {
    for (const ExamFault& f : faults)
        if (f.major) return &f;
    return nullptr;
}

const ExamFault& ExamRecord::add(ExamFault f) {
    if (!f.major && f.points == 0) f.points = kMinorPoints;
    if (f.major) f.points = 0;
    faults.push_back(std::move(f));
    return faults.back();
}

void ExamRecord::finish(bool done, float driven) {
    if (finished) return;
    finished = true;
    completed = done;
    seconds = driven;
    if (!done && !firstMajor()) {
        ExamFault f;
        f.kind = "fault.timeUp";
        f.major = true;
        f.time = driven;
        if (!path.empty()) f.at = path.back().at;
        add(f);
    }
}

ExamRecord& examRecord() {
    static ExamRecord record;
    return record;
}
