package {
import com.studio.levels.xCave;
import world.xForest;

// The game's first class: it hands each asset class the game's loader.
public class Main {
  public function Main() {
    var loader:gfxLoad = new gfxLoad();
    xForest.initData(loader);
    xCave.initData(loader);
  }
}
}
