// The program that compiles a precompiled header the test programs reuse.
