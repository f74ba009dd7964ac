// The browser's side of the engine: the frame loop driven by the page's animation frames, the storage
// folder kept in the browser's own storage, and the hooks a page script may read.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace engine::web {

// Mounts the browser's persistent storage at folder (created when missing) and starts reading the
// files it keeps there. When the browser keeps nothing (no IndexedDB, or storage refused) the folder
// still works, in memory for this visit only, and nothing is written back.
void mount_storage(const std::filesystem::path& folder);
// True once the stored files are in the folder: nothing may read the folder before.
bool storage_loaded();
// True once loaded when the browser keeps the folder between visits.
bool storage_kept();
// When the loaded folder lives in memory only: what the player is told about it, given out once a
// visit; otherwise (and afterwards) empty.
std::string take_storage_notice();
// Writes the folder back to the browser's storage when a file in it changed since the last look.
void save_storage_if_changed();

// What the page's loop runs: `step` runs one frame and returns false when the game has ended;
// `frames_per_second` is the current frame rate.
struct Loop {
  std::function<bool()> start;  // called once the storage is loaded; false: nothing to run
  std::function<bool()> step;
  std::function<int()> frames_per_second;
  std::function<void()> finish;  // after the last frame
};

// Hands the loop to the browser and returns at once: the browser calls back once per animation
// frame, and each callback runs the frames that are due (a frame never blocks the page).
void run_main_loop(Loop loop);

// The text a page script gets from Module.flarnwickState() (the game's state dump).
void set_state_source(std::function<std::string()> source);
// Shows a line in the page's status area (for faults that stop the game).
void show_status(const std::string& text);

}  // namespace engine::web
