// A test program without a test, for the runner's own test: it proves
// nothing, and must not pass.
