#pragma once
// The sample memories of the demos: what the simulated meters hold when `./zel.sh demo
// viewer` starts them, made from a model of real measurements (road traffic beside a
// street, a wind farm's infrasound), always the same.
//
//   ZEL-20 (zel20sim --memory): stored measurements of each of its modes (sound level
//     meter, octave, third octave, infra G) and histories of 1 s and 100 ms records
//     (broadband, octave, third octave, infra G);
//   RTM-6x (rtm6xsim --memory): stored measurements and histories of 1 s and 100 ms;
//   ZEL-40 (zel40sim --media): measurement files (".ZLM") of its four modes and history
//     files (".ZLH") in the folders of its internal memory.
#include <QByteArray>
#include <QString>

#include <map>

namespace zeldemo {

// The memory image text of the simulated ZEL-20: "cell N hex" and "history N hex" lines.
QByteArray Zel20Memory();
// The memory file of the simulated RTM-6x: control lines ("cells N", "cell N hex",
// "history N header records").
QByteArray Rtm6xMemory();
// The files of the ZEL-40's internal memory: path inside the medium ("MIASTO/ULICA01.ZLM")
// and bytes.
std::map<QString, QByteArray> Zel40Media();

} // namespace zeldemo
