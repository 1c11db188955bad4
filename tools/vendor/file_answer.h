// A file, or a byte range of it, as an answer of the bounded front: small
// answers whole, larger ones streamed with their exact Content-Length in
// chunks read as the client takes them (front_stream::on_room), so that a
// client that reads slowly, or not at all, holds a few chunks of memory
// rather than the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/http_front.h"

// Answers up to this size are read whole; larger ones are streamed in
// chunks of this size.
inline constexpr std::size_t file_chunk_bytes = 64 * 1024;

// Puts bytes first .. first + count - 1 of the open file `fd` in `res` as
// its body (content type and status are the caller's). Takes `fd` over: it
// is closed once the answer is made or ends. False when a small answer
// cannot be read (`fd` is closed then too). A streamed answer whose file
// cannot be read further ends short, and the front closes its connection.
bool answer_with_file(int fd, std::uint64_t first, std::uint64_t count, front_response* res);
