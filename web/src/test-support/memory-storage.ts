// A Storage stand-in for unit tests; `failing` makes every access throw.
export class MemoryStorage implements Storage {
  private map = new Map<string, string>();
  constructor(private failing = false) {}
  private check() {
    if (this.failing) throw new Error("storage unavailable");
  }
  get length() {
    return this.map.size;
  }
  clear() {
    this.check();
    this.map.clear();
  }
  getItem(key: string) {
    this.check();
    return this.map.has(key) ? this.map.get(key)! : null;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
  removeItem(key: string) {
    this.check();
    this.map.delete(key);
  }
  setItem(key: string, value: string) {
    this.check();
    this.map.set(key, String(value));
  }
}
