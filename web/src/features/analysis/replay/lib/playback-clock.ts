// The replay's playback clock and the observable playhead that the map reads at display rate.
export class PlaybackClock {
  offsetSeconds = 0;
  rate = 1;
  private startedAt = 0;
  private playing = false;

  getPlayheadSeconds(now: number): number {
    return this.playing ? this.offsetSeconds + ((now - this.startedAt) / 1000) * this.rate : this.offsetSeconds;
  }
  play(now: number): void {
    if (this.playing) return;
    this.startedAt = now;
    this.playing = true;
  }
  pause(now: number): void {
    if (!this.playing) return;
    this.offsetSeconds = this.getPlayheadSeconds(now);
    this.playing = false;
  }
  seek(seconds: number): void {
    this.offsetSeconds = seconds;
    this.startedAt = typeof performance !== "undefined" ? performance.now() : Date.now();
  }
  setRate(rate: number, now: number): void {
    this.offsetSeconds = this.getPlayheadSeconds(now);
    this.startedAt = now;
    this.rate = rate;
  }
  isPlaying(): boolean {
    return this.playing;
  }
}

export interface Playhead {
  position: number;
  seconds: number;
  tick: number;
  sampleIndex: number;
}

export class PlayheadStore {
  private value: Playhead = { position: 0, seconds: 0, tick: 0, sampleIndex: 0 };
  private readonly listeners = new Set<() => void>();
  getSnapshot = (): Playhead => this.value;
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
  set(patch: Partial<Playhead>): void {
    this.value = { ...this.value, ...patch };
    for (const l of this.listeners) l();
  }
}
