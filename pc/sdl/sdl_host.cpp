// The SDL2 host (filled in with the window issue).
