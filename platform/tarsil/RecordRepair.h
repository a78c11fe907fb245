// Gives an unfinished local recording its index back. A recording whose writer was killed
// (kill -9, a crash, power kept but the process gone) is an AVI without its index and with its
// sizes still open: players that read it from the start find the frames, but its duration is
// unknown and seeking fails. The repair copies the readable frames, as they are, into a new AVI
// beside it ("NAME.avi.repair", mode 0600), finishes that file with an index, reads it back,
// and only when it holds at least every frame that could be read from the original does it
// replace the original (rename, so the name is never missing or half-written). Otherwise the
// original stays as it was and the copy is removed: the repair never loses a frame.
//
// Thread: any; repairAll may run on a thread of its own while recordings are being written:
// a file whose writer holds its flock (AviWriter), in this process or another, is skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace tarsil {

class RecordRepair {
  public:
    enum class Outcome {
        kFinished,      // nothing to do: the file has its index
        kRepaired,      // replaced by a finished copy with the same frames
        kUnreadable,    // no frame could be read: left as it is
        kKeptOriginal,  // the copy was not as good (or could not be written): left as it is
        kBusy           // a writer holds the file: it is being recorded, not cut off
    };

    // True when path is an AVI whose writer did not finish it (sizes open, no index).
    static bool isUnfinished(const std::string& path);
    // Video frames libavformat reads from path from its start; -1 when it cannot be opened.
    static int64_t countVideoFrames(const std::string& path);
    // stop (may be null) ends the copy early; the original then stays.
    static Outcome repair(const std::string& path, const std::atomic<bool>* stop = nullptr);

  private:
    static Outcome repairLocked(const std::string& path, const std::atomic<bool>* stop);

  public:
    struct Summary {
        int repaired = 0;
        int kept = 0;  // unfinished files left as they were
    };
    // Repairs every unfinished .avi under folder/RecordFiles that no writer of this process
    // has open, and removes copies left by a repair that was itself cut off.
    static Summary repairAll(const std::string& folder, const std::atomic<bool>* stop = nullptr);
};

}  // namespace tarsil
