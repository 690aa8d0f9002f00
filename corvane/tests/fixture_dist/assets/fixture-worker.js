// Draws into the canvas the page transferred and answers with a pixel it reads back.
self.onmessage = (event) => {
  const context = event.data.canvas.getContext("2d");
  context.fillStyle = "rgb(0, 200, 0)";
  context.fillRect(0, 0, 64, 64);
  self.postMessage({ drawn: true, pixel: Array.from(context.getImageData(10, 10, 1, 1).data) });
};
