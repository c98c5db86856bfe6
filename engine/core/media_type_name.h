// Names of the media types in the engine's messages.
#pragma once

// "Video", "Audio", "Data", "Subtitle", "Attachment"; "Unknown" otherwise.
const char* MediaTypeName(int mediaType);
