// MovieTexture: the texture a movie plays into, made for the graphics
// manager's current render target, sized to the screen and fed the movie's
// frames; IMovieTextures makes them.
//
// Minimal declarations for the graphics to implement. Game thread.
#pragma once

#include <cstdint>
#include <memory>

class MovieTexture {
 public:
  virtual ~MovieTexture() = default;
  virtual void SetScreenSize(uint32_t width, uint32_t height) = 0;
  // The movie's current frame: its size and its data.
  virtual void SetFrame(uint32_t width, uint32_t height, const uint8_t* data) = 0;
};

class IMovieTextures {
 public:
  static constexpr const char* kInterfaceName = "IMovieTextures";
  // A texture for the current render target; null when none can be made.
  virtual std::unique_ptr<MovieTexture> CreateMovieTexture() = 0;

 protected:
  ~IMovieTextures() = default;
};
